import { useMemo, useState } from "react";
import { Avatar, Button, Modal, Tabs, useToast } from "../ui";
import { AddAgentPanel } from "./AgentViews";
import { useWorkspace } from "../workspace/context";
import { useHuddles } from "./context";
import { useHuddleLookup } from "./lookup";
import { conversationLabel, firstName, listNames } from "./words";

const HUDDLE_LIMIT = 50;

/** Rings more people into the current huddle. */
export function InviteDialog({ onClose, onInvite, tab: firstTab = "people" }: { onClose: () => void; onInvite: (ids: string[], names: string) => Promise<void>; tab?: "people" | "agents" }) {
  const [tab, setTab] = useState(firstTab);
  const h = useHuddles();
  const ws = useWorkspace();
  const toast = useToast();
  const lookup = useHuddleLookup();
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<string[]>([]);
  const [sending, setSending] = useState(false);
  const record = h.current;
  const conversation = record ? lookup.conversation(record.roomId) : undefined;
  const label = conversation ? (conversation.kind === "room" ? conversationLabel(conversation, lookup) : "this conversation") : "this conversation";
  const inCall = useMemo(() => new Set(record?.participants.map((p) => p.memberId) ?? []), [record]);
  const needle = search.trim().toLowerCase();
  const candidates = ws.people.filter(
    (m) => m.id !== ws.me.id && !inCall.has(m.id) && !m.removedAt && (!needle || m.displayName.toLowerCase().includes(needle) || m.handle.toLowerCase().includes(needle)),
  );
  if (!record) return null;
  const members = conversation ? candidates.filter((m) => conversation.memberIds.includes(m.id)) : candidates;
  const rest = conversation ? candidates.filter((m) => !conversation.memberIds.includes(m.id)) : [];
  const full = record.participants.length + record.ringing.length + chosen.length >= HUDDLE_LIMIT;
  const outside = chosen.filter((id) => conversation && !conversation.memberIds.includes(id)).map((id) => firstName(ws.displayName(id)));
  const row = (m: (typeof candidates)[number]) => {
    const rung = record.ringing.includes(m.id);
    const checked = chosen.includes(m.id);
    return (
      <label key={m.id} className="qv-invite__person">
        <input
          type="checkbox"
          checked={checked}
          disabled={rung || (!checked && full)}
          onChange={() => setChosen((now) => (checked ? now.filter((id) => id !== m.id) : [...now, m.id]))}
        />
        <Avatar name={m.displayName} handle={m.handle} size={24} memberId={m.id} />
        <span className="qv-invite__name">{m.displayName}</span>
        <span className="qv-invite__handle">@{m.handle}</span>
        {rung ? <span className="qv-invite__rung">Being rung</span> : null}
      </label>
    );
  };
  const send = async () => {
    setSending(true);
    try {
      await onInvite(chosen, listNames(chosen.map((id) => firstName(ws.displayName(id)))));
      onClose();
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
      setSending(false);
    }
  };
  const tabs = h.agentsOffered ? (
    <Tabs
      tabs={[
        { id: "people", label: "People" },
        { id: "agents", label: "Agents" },
      ]}
      value={tab}
      onChange={(id) => setTab(id as "people" | "agents")}
    />
  ) : null;
  if (h.agentsOffered && tab === "agents") {
    return (
      <Modal width={440} header="Add to the huddle" onClose={onClose}>
        {tabs}
        <AddAgentPanel onClose={onClose} />
      </Modal>
    );
  }
  return (
    <Modal
      width={440}
      header={h.agentsOffered ? "Add to the huddle" : "Invite people to the huddle"}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={chosen.length === 0 || sending} onClick={() => void send()}>
            {chosen.length > 1 ? `Invite ${chosen.length}` : "Invite"}
          </Button>
        </>
      }
    >
      {tabs}
      <input className="qv-input" autoFocus placeholder="Search people" aria-label="Search people" value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="qv-invite__list">
        {candidates.length === 0 ? <p className="qv-invite__empty">{needle ? "Nobody matches." : "Everyone here is already in the huddle."}</p> : null}
        {members.length && rest.length ? <h4 className="qv-invite__head">In {label}</h4> : null}
        {members.map(row)}
        {rest.length ? <h4 className="qv-invite__head">Not in {label}</h4> : null}
        {rest.map(row)}
      </div>
      {full ? (
        <p className="qv-invite__note">
          A huddle can have up to {HUDDLE_LIMIT} people.
        </p>
      ) : null}
      {outside.length ? (
        <p className="qv-invite__note">
          {listNames(outside)} {outside.length === 1 ? "isn't" : "aren't"} in {label}. They'll join the huddle as {outside.length === 1 ? "a guest" : "guests"}: in the call, without the conversation or the huddle's thread.
        </p>
      ) : null}
    </Modal>
  );
}
