import { Suspense, lazy, useEffect, useMemo, useState } from "react";
import { roomAgentsApi } from "../agents/roomAgentsApi";
import { hasFeature } from "../api/features";
import type { Conversation, Member } from "../api/types";
import { guidelineMaxChars, mentionableAgents } from "../composer";
import { firstName, formatWhenToday } from "../lib/format";
import { renderMarkdown } from "../markdown";
import { Avatar, Badge, Button, Choices, ConfirmButton, Icon, Modal, Select, Spinner, Tabs, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { RoomLockGlyph } from "../workspace/glyphs";
import { canRemovePeople, canRemoveRoomAgent, detailsStartTab, detailsTabs, guidelineClipped, responderChoiceSends, type ResponderChoice } from "./roomRules";
import "./rooms.css";

/*
 * The room details dialog: topic, privacy, people, a private room's agents,
 * the guideline agents are told, and which agent answers by default.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));
/** Features whose tab has its panel in this build; the others' tabs stay away until their areas arrive. */
const TAB_PANEL_FEATURES = new Set<string>(["feeds", "github-notifications", "automations"]);
const RoomGithubFollows = lazy(() => import("../integrations/RoomGithub").then((m) => ({ default: m.RoomGithubFollows })));
const RoomAutomationsPanel = lazy(() => import("../work/automations/RoomAutomationsPanel").then((m) => ({ default: m.RoomAutomationsPanel })));
const RoomFeedFollows = lazy(() => import("../integrations/RoomFollows").then((m) => ({ default: m.RoomFeedFollows })));
const TAB_LABELS: Record<string, string> = { about: "About", automations: "Automations", github: "GitHub", follows: "Follows" };
const GUIDELINE_PLACEHOLDER = [
  "What every agent here should know, for example:",
  "- Answer in short bullet points; link the PR or doc you used.",
  "- Staging is the default; never touch production without asking.",
  "- Release notes live in docs/releases/.",
].join("\n");

function useRoomAgentsApi() {
  const { account, state } = useWorkspace();
  return useMemo(() => roomAgentsApi(account.server, account.token, state.workspace.id || null), [account.server, account.token, state.workspace.id]);
}

function GuidelineCard({ conversation }: { conversation: Conversation }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useRoomAgentsApi();
  const stored = conversation.guideline?.text ?? "";
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(stored);
  const [saving, setSaving] = useState(false);
  const [expanded, setExpanded] = useState(false);
  useEffect(() => {
    if (!editing) setText(stored);
  }, [stored, editing]);

  const over = text.length > guidelineMaxChars;
  const save = async (value: string) => {
    if (saving || value.length > guidelineMaxChars) return;
    setSaving(true);
    try {
      ws.upsertConversation(await api.setGuideline(conversation.id, value));
      setEditing(false);
      toast(value.trim() ? "Guideline saved. Agents here follow it from their next run." : "Guideline cleared");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSaving(false);
  };

  const where = conversation.kind === "room" ? `#${conversation.name}` : "this conversation";
  const guideline = conversation.guideline;
  const clipped = guideline ? guidelineClipped(guideline.text) : false;
  return (
    <section className="qv-detailcard qv-guideline">
      <div className="qv-detailcard__head">
        <span>
          <b>Guideline for agents</b>
          <span className="qv-detailcard__sub">Every agent working in {where} is told this, alongside its own instructions.</span>
        </span>
        {!editing ? (
          <Button size="sm" variant="secondary" icon={guideline ? "pencil" : "plus"} onClick={() => setEditing(true)}>
            {guideline ? "Edit" : "Write one"}
          </Button>
        ) : null}
      </div>
      {editing ? (
        <>
          <TextArea
            autoFocus
            rows={8}
            aria-label="Guideline"
            placeholder={GUIDELINE_PLACEHOLDER}
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && (event.ctrlKey || event.metaKey) && !over) {
                event.preventDefault();
                void save(text);
              }
            }}
          />
          <div className="qv-guideline__foot">
            <span className={over ? "qv-guideline__count is-over" : "qv-guideline__count"}>
              {text.length.toLocaleString("en-US")} / {guidelineMaxChars.toLocaleString("en-US")} · Markdown
            </span>
            {guideline ? (
              <Button size="sm" variant="ghost" disabled={saving} onClick={() => void save("")}>
                Clear
              </Button>
            ) : null}
            <Button
              size="sm"
              variant="secondary"
              onClick={() => {
                setText(stored);
                setEditing(false);
              }}
            >
              Cancel
            </Button>
            <Button size="sm" disabled={saving || over || text.trim() === stored.trim()} onClick={() => void save(text)}>
              {saving ? "Saving…" : "Save"}
            </Button>
          </div>
        </>
      ) : guideline ? (
        <>
          <div
            className={clipped && !expanded ? "qv-guideline__text is-clipped qv-md" : "qv-guideline__text qv-md"}
            dangerouslySetInnerHTML={{ __html: renderMarkdown(guideline.text) }}
          />
          {clipped ? (
            <button type="button" className="qv-linkbutton" onClick={() => setExpanded((now) => !now)}>
              {expanded ? "Show less" : "Show all"}
            </button>
          ) : null}
          <div className="qv-detailcard__meta">
            Updated by {guideline.updatedBy === ws.me.id ? "you" : firstName(ws.displayName(guideline.updatedBy))} · {formatWhenToday(guideline.updatedAt)}
          </div>
        </>
      ) : (
        <p className="qv-detailcard__empty">No guideline yet. Say how agents should work here: tone, what to check first, where things live.</p>
      )}
    </section>
  );
}

export function GuidelineDialog({ conversation, onClose }: { conversation: Conversation; onClose: () => void }) {
  return (
    <Modal width={560} onClose={onClose} header="Guideline for agents">
      <GuidelineCard conversation={conversation} />
    </Modal>
  );
}

function ResponderSection({ room }: { room: Conversation }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useRoomAgentsApi();
  const eligible = mentionableAgents(room, ws.agents, (a) => ws.canUseAgent(a));
  const current = room.answerAgentId ? ws.member(room.answerAgentId) : undefined;
  const [choice, setChoice] = useState<ResponderChoice>(room.answerAgentId ? "default" : "mentioned");
  const [saving, setSaving] = useState(false);
  useEffect(() => setChoice(room.answerAgentId ? "default" : "mentioned"), [room.answerAgentId]);

  const send = async (agentId: string | null) => {
    setSaving(true);
    try {
      const answer = await api.setResponder(room.id, agentId);
      ws.upsertConversation(answer);
      const agent = agentId ? ws.member(agentId) : undefined;
      toast(agent ? `${agent.displayName} answers in #${room.name} now` : `Agents in #${room.name} answer only when mentioned`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setChoice(room.answerAgentId ? "default" : "mentioned");
    }
    setSaving(false);
  };

  const choose = (next: string) => {
    const picked = next as ResponderChoice;
    setChoice(picked);
    const sends = responderChoiceSends(picked, room.answerAgentId, eligible);
    if (sends !== undefined) void send(sends);
  };

  const options = [...(current && !eligible.some((a) => a.id === current.id) ? [current] : []), ...eligible].map((agent: Member) => {
    const owner = agent.agent?.ownerMemberId;
    return {
      value: agent.id,
      label: `${agent.displayName} · @${agent.handle}${owner && owner !== ws.me.id ? ` · ${firstName(ws.displayName(owner))}'s` : ""}`,
    };
  });
  let note: string;
  if (eligible.length === 0 && !current) note = room.private ? "Add an agent to this room first: in a private room, only agents in it can answer." : "No agent is shared with you yet.";
  else if (current && !ws.canUseAgent(current)) note = `${current.displayName} isn't shared with you, so it won't answer your messages here. Mention another agent instead.`;
  else if (choice === "default") note = "Its owner's sharing and approval settings still apply to everyone who posts.";
  else note = "Mention an agent with @ to put it to work here.";

  return (
    <section className="qv-detailcard">
      <Choices
        legend="How agents respond"
        name={`responder-${room.id}`}
        value={choice}
        onChange={choose}
        options={[
          { id: "mentioned", label: "Only when mentioned", detail: "An agent answers when someone @mentions it." },
          {
            id: "default",
            label: "A default agent answers",
            detail: "It answers messages that don't mention anyone, and replies in threads it started. People's messages only, never other agents'.",
            disabled: eligible.length === 0 && !current,
          },
        ]}
      />
      {choice === "default" ? (
        <div className="qv-responder__pick">
          {current ? <Avatar name={current.displayName} handle={current.handle} kind="agent" memberId={current.id} size={24} offline={!ws.agentOnline(current.id)} /> : null}
          <Select
            aria-label="Default agent"
            value={room.answerAgentId ?? undefined}
            placeholder="Pick an agent…"
            options={options}
            disabled={saving}
            onChange={(event) => void send(event.target.value)}
          />
          {saving ? <Spinner /> : null}
        </div>
      ) : null}
      <p className="qv-detailcard__meta">{note}</p>
    </section>
  );
}

function agentReadScope(visibleFrom: string | null | undefined): string {
  if (!visibleFrom) return "Reads everything here";
  return `Reads from ${formatWhenToday(visibleFrom).replace(/^Today/, "today")}`;
}

function AboutTab({ room, onInvite, onBringAgent, onEdit, onLeft }: { room: Conversation; onInvite: () => void; onBringAgent?: () => void; onEdit: () => void; onLeft: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const guidelines = hasFeature(ws.state.workspace, "guidelines");
  const [query, setQuery] = useState("");
  const people = room.memberIds.map((id) => ws.member(id)).filter((m): m is Member => Boolean(m && m.kind === "human"));
  const wanted = query.trim().toLowerCase().replace(/^@/, "");
  const shown = people.filter((m) => `${m.displayName} ${m.handle}`.toLowerCase().includes(wanted));
  const removable = canRemovePeople(room, ws.me);
  const agents = room.agents ?? [];

  const creator = room.createdBy ? (room.createdBy === ws.me.id ? "Created by you" : `Created by ${ws.displayName(room.createdBy)}`) : "Created with the workspace";
  const removePerson = (m: Member) =>
    ws.api.removeRoomMember(room.id, m.id).then(
      (answer: Conversation) => {
        ws.upsertConversation(answer);
        toast(`Removed ${firstName(m.displayName)} from #${room.name}`);
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  const removeAgent = (id: string, name: string) =>
    ws.api.removeAgentFromRoom(room.id, id).then(
      (answer: Conversation) => {
        ws.upsertConversation(answer);
        toast(`${name} left #${room.name}. It can't read it any more.`);
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  const leave = () =>
    ws.api.leaveRoom(room.id).then(
      () => {
        toast(`You left #${room.name}`);
        onLeft();
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );

  return (
    <div className="qv-details">
      {guidelines ? <GuidelineCard conversation={room} /> : null}
      <section className="qv-detailcard">
        <div className="qv-detailcard__head">
          <b>Topic</b>
          <Button size="sm" variant="secondary" onClick={onEdit}>
            Edit
          </Button>
        </div>
        <p>{room.topic || "No topic yet."}</p>
        <div className="qv-detailcard__meta">
          {creator}
          {room.createdAt ? ` · ${formatWhenToday(room.createdAt)}` : ""}
          {room.autoJoin ? " · everyone who joins the workspace joins it" : ""}
        </div>
      </section>
      <section className="qv-detailcard">
        <div className="qv-detailcard__head">
          <b>{room.private ? "Private" : "Public"}</b>
        </div>
        <p>
          {room.private
            ? "Only the people and agents in it can see it: its name, messages and files. Hidden from everyone else, workspace owners included."
            : `Anyone in ${ws.state.workspace.name} can find it in Browse rooms and join. Any agent shared with you can be mentioned here.`}
        </p>
        <div className="qv-detailcard__meta">Set when the room was created. It can't be changed.</div>
      </section>
      <section className="qv-detailcard">
        <div className="qv-detailcard__head">
          <b>
            People <span className="qv-detailcard__count">{people.length}</span>
          </b>
          <Button size="sm" variant="secondary" icon="user-plus" onClick={onInvite}>
            Invite people
          </Button>
        </div>
        {people.length > 6 ? <TextInput aria-label="Find a member" placeholder="Find a member" value={query} onChange={(event) => setQuery(event.target.value)} /> : null}
        <ul className="qv-details__people">
          {shown.map((m) => (
            <li key={m.id} className="qv-details__person">
              <Avatar name={m.displayName} handle={m.handle} memberId={m.id} photo={m.photoUrl} size={28} />
              <span className="qv-details__name">
                {m.displayName}
                {m.id === ws.me.id ? " · you" : ""}
                <span className="qv-details__handle">@{m.handle}</span>
              </span>
              {m.id === room.createdBy ? <Badge tone="muted">creator</Badge> : null}
              {m.role === "owner" ? <Badge tone="muted">owner</Badge> : null}
              {removable && m.id !== ws.me.id ? (
                <ConfirmButton confirmLabel={`Remove ${firstName(m.displayName)}`} onConfirm={() => void removePerson(m)}>
                  Remove
                </ConfirmButton>
              ) : null}
            </li>
          ))}
        </ul>
        {!removable ? <p className="qv-detailcard__meta">The room's creator or a workspace owner can remove people. Anyone can leave.</p> : null}
      </section>
      <section className="qv-detailcard">
        <div className="qv-detailcard__head">
          <b>
            Agents {room.private ? <span className="qv-detailcard__count">{agents.length}</span> : null}
          </b>
          {room.private && onBringAgent ? (
            <Button size="sm" variant="secondary" icon="sparkle" onClick={onBringAgent}>
              Add an agent
            </Button>
          ) : null}
        </div>
        {!room.private ? (
          <p className="qv-detailcard__meta">Agents aren't added to public rooms: mention any agent shared with you and it works here.</p>
        ) : agents.length === 0 ? (
          <p className="qv-detailcard__meta">No agents yet. An agent works here only once someone in the room adds it.</p>
        ) : (
          <ul className="qv-details__people">
            {agents.map((entry) => {
              const agent = ws.member(entry.memberId);
              const name = agent?.displayName ?? "Removed agent";
              const adder = entry.addedBy ? (entry.addedBy === ws.me.id ? "you" : firstName(ws.displayName(entry.addedBy))) : null;
              return (
                <li key={entry.memberId} className="qv-details__person">
                  <Avatar name={name} handle={agent?.handle} kind="agent" memberId={entry.memberId} size={28} offline={!ws.agentOnline(entry.memberId)} />
                  <span className="qv-details__name">
                    {name}
                    <span className="qv-details__handle">
                      {agentReadScope(entry.visibleFrom)}
                      {adder ? ` · added by ${adder}` : ""}
                    </span>
                  </span>
                  {canRemoveRoomAgent(room, entry.addedBy, ws.me) ? (
                    <ConfirmButton confirmLabel={`Remove ${name}`} onConfirm={() => void removeAgent(entry.memberId, name)}>
                      Remove
                    </ConfirmButton>
                  ) : null}
                </li>
              );
            })}
          </ul>
        )}
      </section>
      {guidelines ? <ResponderSection room={room} /> : null}
      <section className="qv-detailcard qv-details__leave">
        <span className="qv-detailcard__meta">{room.private ? "If you leave, someone in it has to add you back." : "You can join again from Browse rooms."}</span>
        <ConfirmButton icon="log-out" confirmLabel={`Leave #${room.name}`} onConfirm={() => void leave()}>
          Leave room
        </ConfirmButton>
      </section>
    </div>
  );
}

export interface RoomDetailsDialogProps {
  room: Conversation;
  initialTab?: string;
  onClose: () => void;
  onInvite: () => void;
  /** Brings an agent into a private room; absent while that dialog isn't there. */
  onBringAgent?: () => void;
  onEdit: () => void;
  onLeft: () => void;
}

export function RoomDetailsDialog({ room, initialTab, onClose, onInvite, onBringAgent, onEdit, onLeft }: RoomDetailsDialogProps) {
  const ws = useWorkspace();
  const tabs = detailsTabs((feature) => TAB_PANEL_FEATURES.has(feature) && hasFeature(ws.state.workspace, feature));
  const [tab, setTab] = useState(() => detailsStartTab(initialTab, tabs));
  const header = (
    <span className="qv-roomtitle">
      <span className="qv-roomtitle__main">
        <RoomLockGlyph conversation={room} /> {room.name}
      </span>
      <span className="qv-roomtitle__chip">
        <Icon name={room.private ? "lock" : "hash"} size={12} /> {room.private ? "Private room" : "Public room"}
      </span>
    </span>
  );
  return (
    <Modal inline width={560} onClose={onClose} header={header}>
      {tabs.length > 0 ? <Tabs tabs={tabs.map((id) => ({ id, label: TAB_LABELS[id] ?? id }))} value={tab} onChange={setTab} /> : null}
      {tab === "about" || tabs.length === 0 ? (
        <AboutTab room={room} onInvite={onInvite} onBringAgent={onBringAgent} onEdit={onEdit} onLeft={onLeft} />
      ) : null}
      {tab === "automations" ? (
        <Suspense fallback={<Spinner />}>
          <RoomAutomationsPanel room={room} onLeave={onClose} />
        </Suspense>
      ) : null}
      {tab === "github" ? (
        <Suspense fallback={<Spinner />}>
          <RoomGithubFollows room={room} />
        </Suspense>
      ) : null}
      {tab === "follows" ? (
        <Suspense fallback={<Spinner />}>
          <RoomFeedFollows room={room} service={initialTab} />
        </Suspense>
      ) : null}
    </Modal>
  );
}
