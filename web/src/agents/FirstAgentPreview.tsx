import { useState } from "react";
import { MessageView } from "../conversations/MessageView";
import { useWorkspace } from "../workspace/context";
import { RunCard } from "./runs/RunCard";
import "./agents.css";

/** "What it looks like": a made-up exchange with an agent, shown by the first-agent guide. */
export function FirstAgentPreview() {
  const ws = useWorkspace();
  // The made-up run started 14 seconds before the guide opened.
  const [startedAt] = useState(() => new Date(Date.now() - 14_000).toISOString());
  return (
    <section className="ag-guide__preview" aria-hidden="true">
      <h3 className="ag-guide__preview-title">What it looks like</h3>
      <div className="ag-guide__preview-room">
        <MessageView id="first-agent-ask" author={{ name: ws.me.displayName, kind: "human", memberId: ws.me.id, photo: ws.me.photoUrl }} time="3:12 PM">
          <p>
            <span className="qv-mention qv-mention--agent">@scout</span> compare three hosting options for our API
          </p>
        </MessageView>
        <RunCard agentName="Scout" status="running" startedAt={startedAt} activity={[{ kind: "tool", text: "Reading docker-compose.prod.yml" }]} defaultExpanded />
        <MessageView id="first-agent-reply" author={{ name: "Scout", kind: "agent" }} time="3:24 PM">
          <p>
            <strong>My pick:</strong> the VPS. Our compose file already runs there unchanged.
          </p>
        </MessageView>
      </div>
    </section>
  );
}
