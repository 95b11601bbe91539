import { useState } from "react";
import { useConnectionsApi, type ConnectionRequest, type ConnectionsOverview } from "../agents/connections";
import { firstName, formatWhen, pluralize } from "../lib/format";
import { Avatar, Button, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { ConnectionRoomPicker } from "./ConnectionRoomPicker";
import { messageOf } from "./RelayPickers";
import "./connections.css";

export function ConnectionAsks({ overview, onDone }: { overview: ConnectionsOverview; onDone: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const [picking, setPicking] = useState<string | null>(null);
  const [rooms, setRooms] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const decide = async (r: ConnectionRequest, action: "grant" | "decline", chosen: string[] = []) => {
    setBusy(true);
    try {
      await api.decide(r.id, action, chosen);
      toast(action === "grant" ? `${ws.member(r.agentId)?.displayName ?? "Agent"} has ${r.connectionName}` : "Declined");
      setPicking(null);
      setRooms([]);
      onDone();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const n = overview.requests.length;
  return (
    <section className="qv-cn-asks" aria-label="Asks for connections">
      <h3>{pluralize(n, "ask")} waiting for you</h3>
      {overview.requests.map((r) => {
        const agent = ws.member(r.agentId);
        const agentName = agent?.displayName;
        const self = r.requestedBy === r.agentId;
        const person = ws.member(r.requestedBy);
        return (
          <div key={r.id} className="qv-cn-ask">
            <Avatar name={agentName ?? "Agent"} handle={agent?.handle} kind="agent" size={28} memberId={r.agentId} />
            <div className="qv-cn-ask__main">
              <p>
                {self ? (
                  <>
                    {agentName ?? "An agent"} asks for <code>{r.connectionName}</code>
                  </>
                ) : (
                  <>
                    {firstName(person?.displayName ?? "Someone")} asks for <code>{r.connectionName}</code> for {agentName ?? "an agent"}
                  </>
                )}
              </p>
              {r.why ? <p className="qv-cn-muted">“{r.why}”</p> : null}
              <p className="qv-cn-muted">
                {r.place ? `In ${r.place} · ` : "From its settings · "}
                {formatWhen(r.createdAt)}
              </p>
              {picking === r.id ? (
                <>
                  <ConnectionRoomPicker legend={`Where ${agentName ?? "the agent"} gets it`} rooms={overview.rooms} chosen={rooms} onChange={setRooms} />
                  <div className="qv-cn-actions">
                    <Button variant="secondary" onClick={() => setPicking(null)}>
                      Back
                    </Button>
                    <Button disabled={busy || rooms.length === 0} onClick={() => void decide(r, "grant", rooms)}>
                      Grant in {pluralize(rooms.length, "room")}
                    </Button>
                  </div>
                </>
              ) : (
                <div className="qv-cn-actions">
                  <Button disabled={busy} onClick={() => void decide(r, "grant")}>
                    Grant
                  </Button>
                  <Button variant="secondary" disabled={busy} onClick={() => setPicking(r.id)}>
                    Only in some rooms…
                  </Button>
                  <Button variant="ghost" disabled={busy} onClick={() => void decide(r, "decline")}>
                    Decline
                  </Button>
                </div>
              )}
            </div>
          </div>
        );
      })}
    </section>
  );
}
