import { useEffect, useMemo, useRef, useState } from "react";
import type { SettingsTarget } from "../workspace/navigation";
import type { Conversation, Message } from "../api/types";
import { firstName, pluralize } from "../lib/format";
import { modKeyLabel } from "../lib/shell";
import { Avatar, Button, Icon, Modal, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import {
  askAudience,
  bringSubtitle,
  initialBriefText,
  previewText,
  readPreview,
  runsOnText,
  type ReadScope,
} from "./dmRules";
import "./actions.css";
import { errorText } from "../api/errors";

export interface BringAgentDialogProps {
  conversation: Conversation;
  initialAgentId?: string;
  initialBrief?: string;
  onClose: () => void;
  onDone: (hadBrief: boolean) => void;
  openAgentSettings?: (target: SettingsTarget) => void;
}

const NO_MESSAGES: readonly Message[] = [];

/** Brings one of the user's usable agents into a room or direct message, with what it may read and an ask. */
export function BringAgentDialog({ conversation, initialAgentId, initialBrief, onClose, onDone, openAgentSettings }: BringAgentDialogProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const present = new Set([...conversation.memberIds, ...(conversation.agents ?? []).map((a) => a.memberId)]);
  const offered = ws.agents.filter((a) => ws.canUseAgent(a) && a.agent?.job !== "stand_in" && !present.has(a.id));
  const [agentId, setAgentId] = useState(() => (offered.some((a) => a.id === initialAgentId) ? initialAgentId! : offered[0]?.id ?? ""));
  const agent = offered.find((a) => a.id === agentId);
  const [brief, setBrief] = useState(() => initialBriefText(initialBrief, offered.find((a) => a.id === agentId)?.handle));
  const [scope, setScope] = useState<ReadScope>("recent");
  const [busy, setBusy] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);
  const others = ws.dmOthers(conversation).filter((m) => m.kind !== "agent");
  const messages = ws.state.messages.get(conversation.id) ?? NO_MESSAGES;
  const count = messages.filter((m) => m.kind === "message").length;
  const preview = useMemo(() => readPreview(messages, scope), [messages, scope]);

  useEffect(() => {
    box.current?.focus();
  }, [agentId]);

  if (offered.length === 0) {
    return (
      <Modal inline width={600} header="Bring in an agent" onClose={onClose}>
        <div className="qv-bring__none">
          <p>No agents you can bring in yet. Agents shared with you, and your own, appear here.</p>
          {openAgentSettings ? (
            <Button
              onClick={() => {
                onClose();
                openAgentSettings({ tab: "agents" });
              }}
            >
              Open Agents
            </Button>
          ) : null}
        </div>
      </Modal>
    );
  }

  const name = agent?.displayName ?? "the agent";
  const bring = async () => {
    if (!agent || busy) return;
    setBusy(true);
    const text = brief.trim();
    const fields = { agentId: agent.id, scope, ...(text ? { brief: text } : {}) };
    try {
      const answer = (conversation.kind === "room"
        ? await ws.api.bringAgentToRoom(conversation.id, fields)
        : await ws.api.bringAgent(conversation.id, fields)) as Conversation | null;
      if (answer && typeof answer === "object" && "id" in answer) ws.upsertConversation(answer);
      onDone(Boolean(text));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setBusy(false);
    }
  };

  const gateway = agent ? ws.agentGateway(agent.id) : undefined;
  const owner = agent?.agent ? ws.member(agent.agent.ownerMemberId) : undefined;
  const scopes: { id: ReadScope; label: string }[] = [
    { id: "recent", label: "Last 20" },
    { id: "all", label: `Everything · ${count}` },
    { id: "none", label: "Only new" },
  ];
  const eye = (readable: boolean) => (
    <span className={readable ? "qv-bring__eye" : "qv-bring__eye qv-bring__eye--off"} aria-label={readable ? "Readable" : "Not readable"}>
      <Icon name={readable ? "eye" : "eye-off"} size={13} />
    </span>
  );

  return (
    <Modal
      inline
      width={600}
      header={
        <span className="qv-bring__title">
          Bring in an agent <span className="qv-bring__sub">{bringSubtitle(conversation, others)}</span>
        </span>
      }
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!agent || busy} title={`${modKeyLabel}Enter`} onClick={() => void bring()}>
            Bring in {name}
          </Button>
        </>
      }
    >
      <div className="qv-bring" role="radiogroup" aria-label="Agents">
        {offered.map((a) => {
          const mine = a.agent?.ownerMemberId === ws.me.id;
          const ownerName = firstName(ws.member(a.agent?.ownerMemberId)?.displayName);
          const online = ws.agentOnline(a.id);
          return (
            <label key={a.id} className={a.id === agentId ? "qv-bring__agent is-on" : "qv-bring__agent"}>
              <input type="radio" name="bring-agent" checked={a.id === agentId} onChange={() => setAgentId(a.id)} />
              <Avatar name={a.displayName} handle={a.handle} kind="agent" memberId={a.id} size={28} offline={!online} />
              <span className="qv-bring__agenttext">
                <span className="qv-bring__agentname">{a.displayName}</span>
                <span className="qv-bring__agentline">
                  {(typeof a.agent?.purpose === "string" && a.agent.purpose) || "Agent"} · {mine ? "yours" : `${ownerName}'s`}
                </span>
              </span>
              <span className={online ? "qv-bring__state is-ready" : "qv-bring__state"}>{online ? "Ready" : "Offline"}</span>
            </label>
          );
        })}
      </div>
      <div className="qv-bring__ask">
        <span className="qv-mention qv-mention--agent">@{agent?.handle}</span>
        <textarea
          ref={box}
          rows={2}
          aria-label={`What should ${name} do?`}
          placeholder={`What should ${name} do? e.g. price a nightly backup and how long a restore takes`}
          value={brief}
          onChange={(e) => setBrief(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
              e.preventDefault();
              void bring();
            }
          }}
        />
      </div>
      <p className="qv-bring__note">Posted as your message, so {askAudience(conversation, others)} sees the ask. Optional.</p>
      <fieldset className="qv-bring__scope">
        <legend>What {name} can read</legend>
        <div className="qv-bring__scopes" role="radiogroup">
          {scopes.map((s) => (
            <label key={s.id} className={scope === s.id ? "qv-chip is-on" : "qv-chip"}>
              <input type="radio" name="bring-scope" checked={scope === s.id} onChange={() => setScope(s.id)} />
              {s.label}
            </label>
          ))}
        </div>
        <ul className="qv-bring__preview" aria-label="What it reads">
          {preview.earlier ? (
            <li data-readable={preview.earlier.readable ? "yes" : "no"}>
              {eye(preview.earlier.readable)}
              {pluralize(preview.earlier.count, "earlier message")}
            </li>
          ) : null}
          {preview.last.map(({ message, readable }) => (
            <li key={message.id} data-readable={readable ? "yes" : "no"}>
              {eye(readable)}
              <strong>{firstName(ws.displayName(message.authorMemberId))}</strong> <span className="qv-bring__text">{previewText(message)}</span>
            </li>
          ))}
          <li data-readable="yes">
            {eye(true)}
            Everything said after {name} joins
          </li>
        </ul>
      </fieldset>
      {agent ? (
        <ul className="qv-bring__facts">
          <li>
            <Icon name="lock" size={13} /> Can't see your other conversations
          </li>
          <li>
            <Icon name="monitor" size={13} /> {runsOnText(agent, ws.me.id, gateway, owner)}
          </li>
          {gateway && !gateway.online ? (
            <li>
              <Icon name="clock" size={13} /> Starts when its computer is back
            </li>
          ) : null}
        </ul>
      ) : null}
    </Modal>
  );
}
