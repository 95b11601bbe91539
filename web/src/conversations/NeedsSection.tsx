import { useMemo, useState, type ReactNode } from "react";
import { ownerAccessApi, type OwnerAsk, type OwnerAskAccess } from "../agents/ownerAccessApi";
import type { Approval } from "../api/types";
import { firstName, formatWhen } from "../lib/format";
import { markdownToPlainText } from "../markdown";
import { Button, Icon, Select, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useInbox } from "./InboxProvider";
import type { InboxNeeds } from "./inboxRules";
import { HeldKnowledgeCard } from "../knowledge/HeldKnowledge";
import { InterruptedWorkCard, PermissionRequestCard, type InterruptedEntry } from "../agents/runs";
import { canDecideOwnerAsk, useOwnerAsks } from "../agents/runs/ownerAsks";
import "./inbox.css";
import { useOptionalTodos } from "../work/store";
import { todoNeedsYou } from "../work/todoModel";
import type { Todo } from "../work/types";

/*
 * Decisions waiting for the person, at the top of the Agents tab: asks to an
 * agent's owner, runs to approve or recover, knowledge held back for them,
 * tools an agent asks to use, and to-dos an agent hands back to them.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export function useNeedsCount(): InboxNeeds {
  return useInbox().needs;
}

function cut(text: string, limit: number): string {
  return text.length > limit ? `${text.slice(0, limit - 1)}…` : text;
}

function ApprovalNeedCard({ ask }: { ask: Approval }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const agent = ws.member(ask.run.agentMemberId);
  const requester = firstName(ws.displayName(ask.run.requestedBy));
  const decide = async (approve: boolean) => {
    setSending(true);
    try {
      if (approve) await ws.api.approveRun(ask.run.id);
      else await ws.api.declineRun(ask.run.id);
      toast(approve ? `Approved. ${agent?.displayName ?? "Your agent"} will start.` : "Declined");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSending(false);
  };
  return (
    <div className="qv-needcard" role="group" aria-label="Approval request">
      <div className="qv-needcard__head">
        <Icon name="shield-check" size={15} />
        <span>
          {requester} asks {agent?.displayName ?? "your agent"} in {ask.where}
        </span>
      </div>
      <p className="qv-needcard__quote">“{cut(markdownToPlainText(ask.text), 180)}”</p>
      <div className="qv-needcard__actions">
        <Button size="sm" variant="secondary" disabled={sending} onClick={() => void decide(false)}>
          Decline
        </Button>
        <Button size="sm" variant="agent" disabled={sending} onClick={() => void decide(true)}>
          Approve
        </Button>
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------------------
// Asks to an agent's owner

const ACCESS_SCOPES = [
  ["request", "Just this request"],
  ["conversation", "This conversation, for 24 hours"],
  ["always", "Always for"],
] as const;

export type OwnerAskMode = "main" | "reply" | "decline";

function asksAccess(access: OwnerAskAccess): boolean {
  return access.folders.length + access.commands.length + access.web.length > 0;
}

function ownerAskStartMode(ask: Pick<OwnerAsk, "access">): OwnerAskMode {
  return asksAccess(ask.access) ? "main" : "reply";
}

/** What an allow sends: the ticked lines, and a folder's edit only when both its boxes are ticked. */
export function allowedAccess(access: OwnerAskAccess, ticked: ReadonlySet<string>): OwnerAskAccess {
  return {
    folders: access.folders.filter((f) => ticked.has(`folder:${f.path}`)).map((f) => ({ path: f.path, edit: f.edit && ticked.has(`edit:${f.path}`) })),
    commands: access.commands.filter((c) => ticked.has(`command:${c}`)),
    web: access.web.filter((w) => ticked.has(`web:${w}`)),
  };
}

function describeAccess(access: OwnerAskAccess | null): string {
  if (!access) return "access";
  const parts = [
    ...access.folders.map((f) => `${f.edit ? "changes in" : "reading"} ${f.path}`),
    ...access.commands.map((c) => c),
    ...access.web.map((w) => w),
  ];
  return parts.join(", ") || "access";
}

function ownerAskDecisionText(ask: OwnerAsk, name: (id: string | null) => string): string {
  const who = firstName(name(ask.decidedBy));
  const when = ask.decidedAt ? ` · ${formatWhen(ask.decidedAt)}` : "";
  switch (ask.status) {
    case "allowed":
      return `${who} allowed ${describeAccess(ask.granted ?? ask.access)}${when}`;
    case "answered":
      return `${who} answered${when}`;
    case "declined":
      return `${who} declined${ask.reason ? `: ${ask.reason}` : ""}${when}`;
    case "cancelled":
      return `Cancelled${when}`;
    default:
      return "Waiting";
  }
}

export function OwnerAskCard({ ask, onChanged }: { ask: OwnerAsk; onChanged?: (ask: OwnerAsk) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useMemo(() => ownerAccessApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
  const requester = ws.displayName(ask.requesterId);
  const first = firstName(requester);
  const agent = ws.member(ask.agentId)?.displayName ?? "your agent";
  const wantsAccess = asksAccess(ask.access);
  const [mode, setMode] = useState<OwnerAskMode>(ownerAskStartMode(ask));
  const [ticked, setTicked] = useState<Set<string>>(
    () =>
      new Set([
        ...ask.access.folders.flatMap((f) => [`folder:${f.path}`, ...(f.edit ? [`edit:${f.path}`] : [])]),
        ...ask.access.commands.map((c) => `command:${c}`),
        ...ask.access.web.map((w) => `web:${w}`),
      ]),
  );
  const [scope, setScope] = useState<string>("request");
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const open = ask.status === "open" && ask.canDecide;

  const tick = (key: string) =>
    setTicked((now) => {
      const next = new Set(now);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const decide = async (body: Parameters<ReturnType<typeof ownerAccessApi>["decide"]>[1], done: string) => {
    setSending(true);
    try {
      onChanged?.(await api.decide(ask.id, body));
      toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSending(false);
  };

  const title =
    ask.kind === "owner" ? `${requester} asks ${agent}, your agent, ${wantsAccess ? "for access" : "a question for you"}` : `${agent}, for ${requester}, asks you`;
  const allowed = allowedAccess(ask.access, ticked);
  const nothing = !asksAccess(allowed);
  let lines: ReactNode = null;
  if (wantsAccess)
    lines = (
      <div className="qv-ownerask__access">
        <div className="qv-needcard__meta">What it asks for</div>
        {ask.access.folders.map((f) => (
          <div key={f.path} className="qv-ownerask__line">
            <label>
              <input type="checkbox" disabled={!open} checked={ticked.has(`folder:${f.path}`)} onChange={() => tick(`folder:${f.path}`)} /> <code>{f.path}</code>
            </label>
            {f.edit ? (
              <label>
                <input type="checkbox" disabled={!open || !ticked.has(`folder:${f.path}`)} checked={ticked.has(`edit:${f.path}`)} onChange={() => tick(`edit:${f.path}`)} /> Can change files
              </label>
            ) : (
              <span className="qv-needcard__meta">Read only</span>
            )}
          </div>
        ))}
        {ask.access.commands.map((c) => (
          <label key={c} className="qv-ownerask__line">
            <input type="checkbox" disabled={!open} checked={ticked.has(`command:${c}`)} onChange={() => tick(`command:${c}`)} /> <code>{c.replace(/^[A-Za-z]+\((.*)\)$/, "$1")}</code> <span className="qv-needcard__meta">Command</span>
          </label>
        ))}
        {ask.access.web.map((w) => (
          <label key={w} className="qv-ownerask__line">
            <input type="checkbox" disabled={!open} checked={ticked.has(`web:${w}`)} onChange={() => tick(`web:${w}`)} /> {w} <span className="qv-needcard__meta">Website</span>
          </label>
        ))}
      </div>
    );

  let controls: ReactNode;
  if (!open) {
    controls = (
      <div className="qv-ownerask__settled">
        <Icon name={ask.status === "declined" || ask.status === "cancelled" ? "x" : "check"} size={14} />
        {ownerAskDecisionText(ask, (id) => ws.displayName(id))}
      </div>
    );
  } else if (mode === "main") {
    controls = (
      <>
        <div className="qv-needcard__actions">
          <Select
            aria-label="For how long"
            value={scope}
            options={ACCESS_SCOPES.map(([value, label]) => ({ value, label: value === "always" ? `${label} ${first}` : label }))}
            onChange={(event) => setScope(event.target.value)}
          />
          <Button size="sm" variant="secondary" disabled={sending} onClick={() => setMode("reply")}>
            Reply
          </Button>
          <Button size="sm" variant="secondary" disabled={sending} onClick={() => setMode("decline")}>
            Decline
          </Button>
          <Button size="sm" variant="agent" disabled={sending || nothing} onClick={() => void decide({ action: "allow", access: allowed, scope }, `Allowed. ${agent} carries on for ${first}.`)}>
            {nothing ? "Pick something to allow" : "Allow"}
          </Button>
        </div>
        <p className="qv-needcard__meta">
          Only {first}'s runs of {agent} get it, and only what's ticked. You can take it back in {agent}'s settings › Sharing.
        </p>
      </>
    );
  } else {
    const reply = mode === "reply";
    controls = (
      <>
        <TextArea
          rows={2}
          aria-label={reply ? "Your answer" : "Why not"}
          maxLength={reply ? 8000 : 500}
          placeholder={reply ? `Your answer goes to ${agent}, which carries on for ${first}` : "Why not? (optional)"}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <div className="qv-needcard__actions">
          {wantsAccess ? (
            <Button size="sm" variant="ghost" disabled={sending} onClick={() => setMode("main")}>
              Back
            </Button>
          ) : null}
          {!wantsAccess && reply && ask.kind === "owner" ? (
            <Button size="sm" variant="secondary" disabled={sending} onClick={() => setMode("decline")}>
              Decline
            </Button>
          ) : null}
          <Button
            size="sm"
            variant={reply ? "agent" : "danger"}
            disabled={sending || (reply && !text.trim())}
            onClick={() => void decide({ action: reply ? "reply" : "decline", ...(text.trim() ? { text: text.trim() } : {}) }, reply ? `Sent to ${agent}` : "Declined")}
          >
            {reply ? "Send answer" : "Decline"}
          </Button>
        </div>
      </>
    );
  }

  return (
    <div className={`qv-needcard qv-ownerask qv-ownerask--${ask.status}`} role="group" aria-label={`${requester} asks through ${agent}`}>
      <div className="qv-needcard__head">
        <Icon name={wantsAccess ? "key-round" : "hand"} size={15} />
        <span>{title}</span>
        <span className="qv-needcard__time">{formatWhen(ask.createdAt)}</span>
      </div>
      {ask.triggerExcerpt ? (
        <blockquote className="qv-needcard__quote">
          <span className="qv-needcard__meta">{first} wrote</span>
          {ask.triggerExcerpt}
        </blockquote>
      ) : null}
      {ask.question ? <p>{ask.question}</p> : null}
      {lines}
      {ask.why ? <p className="qv-needcard__meta">Why: {ask.why}</p> : null}
      {controls}
    </div>
  );
}

/** Why a to-do waits for the person, after the agent's name. */
export function todoNeedWords(todo: Todo): string {
  const agent = todo.agent;
  const planning = todo.planning?.state;
  if (todo.plan || planning === "proposed" || planning === "escalated") return "has a plan for you to approve";
  if (agent?.state === "review") return "is ready for your review";
  if (agent?.state === "blocked") return `is blocked: ${agent.needs || agent.blocker || "it needs you"}`;
  if (todo.stage === "blocked") return `is blocked: ${todo.blocked?.needs || "it needs you"}`;
  return "couldn't finish";
}

function TodoNeedRow({ todo, onOpen }: { todo: Todo; onOpen?: (id: string) => void }) {
  const { member } = useWorkspace();
  // Who waits: the to-do's agent, or for work a person marked blocked on the viewer, that person.
  const agent = member(todo.agent?.memberId);
  const blocker = todo.agent ? undefined : member(todo.blocked?.byMemberId ?? undefined);
  const who = agent?.kind === "agent" ? agent.displayName : blocker ? blocker.displayName : "An agent";
  return (
    <button type="button" className="qv-needcard qv-needtodo" onClick={() => onOpen?.(todo.id)}>
      <span className="qv-needcard__head">
        <Icon name="list-todo" size={15} />
        <span>{todo.title}</span>
      </span>
      <span className="qv-needcard__meta">
        {who} {todoNeedWords(todo)}
      </span>
    </button>
  );
}

export function NeedsSection({ onOpenTodo }: { onOpenTodo?: (id: string) => void }) {
  const { state, displayName } = useWorkspace();
  const approvals = state.approvals;
  const held = state.held;
  const permissions = state.permissions.filter((request) => request.status === "pending");
  const interrupted = (state.interrupted as readonly InterruptedEntry[]).filter((item) => item?.run && !item.run.recovery);
  const owner = useOwnerAsks();
  const asks = owner.asks.filter(canDecideOwnerAsk);
  const store = useOptionalTodos();
  const todos = useMemo(() => (store ? [...store.todos.values()].filter((todo) => todoNeedsYou(todo, store.me)) : []), [store]);
  const total = asks.length + approvals.length + interrupted.length + held.length + permissions.length + todos.length;
  if (total === 0) return null;
  return (
    <section className="qv-needs" aria-label="Needs your decision">
      <h3 className="qv-dayheading qv-needs__heading">
        <span className="qv-needs__mark">◆</span> Needs your decision <span className="qv-dayheading__count">{total}</span>
      </h3>
      {asks.map((ask) => (
        <OwnerAskCard key={ask.id} ask={ask} onChanged={(next) => owner.store?.replace(next)} />
      ))}
      {approvals.map((ask) => (
        <ApprovalNeedCard key={ask.run.id} ask={ask} />
      ))}
      {interrupted.map((item) => (
        <InterruptedWorkCard key={item.run.id} item={item} />
      ))}
      {held.map((item) => (
        <HeldKnowledgeCard key={item.id} item={item} />
      ))}
      {permissions.map((request) => (
        <PermissionRequestCard key={request.id} request={request} agentName={displayName(request.agentMemberId)} />
      ))}
      {todos.map((todo) => (
        <TodoNeedRow key={todo.id} todo={todo} onOpen={onOpenTodo} />
      ))}
    </section>
  );
}
