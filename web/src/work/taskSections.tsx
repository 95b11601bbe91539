import { lazy, Suspense, useEffect, useRef, useState, type RefObject } from "react";
import { errorText } from "../api/errors";
import { StageIcon } from "../blocks/StageIcon";
import { firstName, formatWhen, formatWhenToday } from "../lib/format";
import { openExternal } from "../lib/shell";
import { markdownToPlainText, renderMarkdown } from "../markdown";
import { Avatar, Badge, Button, Icon, IconButton, Select, TextArea, useEscapeLayer, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { describeTodoEvent } from "./paneParts";
import { statusAfterName, todoAgentStatus } from "./listRules";
import { useTodos } from "./store";
import { assigneesOf, branchName, columnOfTask, moveTargetOf, STAGE_WORDS, taskStage, type MoveTarget, type TaskColumn } from "./taskModel";
import type { GitLink, Todo, TodoEvent } from "./types";

/*
 * The parts of the task pane that stand on their own: status, blocking, people,
 * sub-tasks, description, links, activity and Git.
 */

const DESCRIPTION_FOLD = 320;
const md = (text: string) => ({ __html: renderMarkdown(text) });

export interface BlockedNeed {
  needs: string;
  onMemberId: string | null;
}

export function TaskStatusSelect({ todo, columns, canEdit, onMove, onBlock }: { todo: Todo; columns: TaskColumn[]; canEdit: boolean; onMove: (target: MoveTarget) => void; onBlock: (column: TaskColumn) => void }) {
  const stage = taskStage(todo);
  const column = columnOfTask(todo, columns);
  if (!canEdit) {
    return (
      <span className="w1-status">
        <StageIcon stage={stage} size={14} /> {column?.name ?? STAGE_WORDS[stage]}
      </span>
    );
  }
  return (
    <span className="w1-status">
      <StageIcon stage={stage} size={14} />
      <Select
        aria-label="Status"
        value={column?.key ?? ""}
        placeholder={STAGE_WORDS[stage]}
        options={columns.map((c) => ({ value: c.key, label: c.name }))}
        onChange={(event) => {
          const next = columns.find((c) => c.key === event.target.value);
          if (!next || next.key === column?.key) return;
          if (next.kind === "blocked") onBlock(next);
          else onMove(moveTargetOf(next));
        }}
      />
    </span>
  );
}

export function BlockedForm({
  initial,
  saveLabel,
  plain,
  onSave,
  onCancel,
}: {
  initial?: Partial<BlockedNeed>;
  saveLabel: string;
  plain?: boolean;
  onSave: (need: BlockedNeed) => Promise<unknown> | unknown;
  onCancel: () => void;
}) {
  const ws = useWorkspace();
  const store = useTodos();
  const [needs, setNeeds] = useState(initial?.needs ?? "");
  const [who, setWho] = useState(initial?.onMemberId ?? "");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  // Escape puts the form away only while nothing typed in it would be lost.
  useEscapeLayer(true, () => {
    if (needs.trim() === (initial?.needs ?? "").trim()) onCancel();
  });
  const people = ws.people.filter((p) => !(p as { removedAt?: unknown }).removedAt);
  const save = async () => {
    const text = needs.trim();
    if (!text) {
      setProblem("Say what it needs first. A blocked task always says what would unblock it.");
      return;
    }
    setBusy(true);
    try {
      await onSave({ needs: text, onMemberId: who || null });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className={plain ? "w1-blockbox--form" : "w1-blockbox w1-blockbox--form"} role="group" aria-label="Mark blocked">
      <label className="w1-blockform__label">
        What does it need to move again?
        <TextArea
          ref={area}
          rows={2}
          maxLength={4000}
          placeholder="For example: the signed contract, or a decision on the price"
          value={needs}
          onChange={(event) => {
            setNeeds(event.target.value);
            setProblem(null);
          }}
        />
      </label>
      {problem ? (
        <p className="w1-problem" role="alert">
          {problem}
        </p>
      ) : null}
      <div className="w1-blockform__label">
        Who can unblock it, optional
        <Select
          aria-label="Who can unblock it"
          value={who}
          options={[{ value: "", label: "Nobody in particular" }, ...people.map((p) => ({ value: p.id, label: p.id === store.me ? "Me" : p.displayName }))]}
          onChange={(event) => setWho(event.target.value)}
        />
      </div>
      <div className="w1-blockform__actions">
        <Button size="sm" disabled={busy} onClick={() => void save()}>
          {saveLabel}
        </Button>
        <Button size="sm" variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </div>
  );
}

export function BlockedBox({ todo, canEdit, onMove, onUnblock }: { todo: Todo; canEdit: boolean; onMove: (target: { blocked: BlockedNeed }) => Promise<boolean>; onUnblock: (answer: string) => Promise<boolean> }) {
  const ws = useWorkspace();
  const store = useTodos();
  const [answer, setAnswer] = useState("");
  const [changing, setChanging] = useState(false);
  const blocked = todo.blocked;
  if (!blocked) return null;
  const me = store.me;
  const byAgent = ws.member(blocked.byMemberId)?.kind === "agent";
  const by = blocked.byMemberId ? (blocked.byMemberId === me ? "You" : ws.member(blocked.byMemberId)?.displayName ?? "Someone") : null;
  const waitsOnMe = blocked.onMemberId === me;
  const canAnswer = waitsOnMe && blocked.byMemberId !== me;
  if (changing) {
    return (
      <BlockedForm
        initial={{ needs: blocked.needs ?? "", onMemberId: blocked.onMemberId ?? null }}
        saveLabel="Save"
        onSave={async (need) => {
          if (await onMove({ blocked: need })) setChanging(false);
        }}
        onCancel={() => setChanging(false)}
      />
    );
  }
  return (
    <div className="w1-blockbox" role="status">
      <p>
        <StageIcon stage="blocked" size={14} /> <strong>Blocked.</strong> It needs: {blocked.needs}
      </p>
      <p className="w1-blockbox__who">
        {by ? `${by} said so` : "Marked blocked"}
        {blocked.at ? ` ${formatWhenToday(blocked.at)}` : ""}
        {blocked.onMemberId ? ` · waiting on ${waitsOnMe ? "you" : ws.member(blocked.onMemberId)?.displayName ?? "someone"}` : ""}
      </p>
      {canAnswer ? (
        <TextArea
          aria-label="Your answer"
          rows={2}
          maxLength={8000}
          placeholder={byAgent ? `Answer ${ws.member(blocked.byMemberId)?.displayName ?? "them"}, and it carries on` : "Answer, and it moves again"}
          value={answer}
          onChange={(event) => setAnswer(event.target.value)}
        />
      ) : null}
      {canEdit || canAnswer ? (
        <div className="w1-blockform__actions">
          <Button
            size="sm"
            variant={canAnswer ? "primary" : "secondary"}
            disabled={canAnswer && !canEdit && !answer.trim()}
            onClick={() =>
              void onUnblock(answer.trim()).then((ok) => {
                if (ok) setAnswer("");
              })
            }
          >
            {canAnswer ? "Answer and unblock" : "Unblock"}
          </Button>
          {canEdit && !waitsOnMe ? (
            <Button size="sm" variant="ghost" onClick={() => setChanging(true)}>
              Change what it needs
            </Button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

export function TaskAssignees({ todo, decides, onSet }: { todo: Todo; decides: boolean; onSet: (ids: string[]) => void }) {
  const ws = useWorkspace();
  const store = useTodos();
  const me = store.me;
  const people = assigneesOf(todo);
  const name = (id: string) => (id === me ? "You" : firstName(ws.member(id)?.displayName));
  const free = ws.people.filter((p) => !people.includes(p.id));
  return (
    <span className="w1-people">
      {people.length === 0 ? (
        <span className="w1-chip w1-chip--quiet">
          <Avatar name={ws.member(todo.ownerId)?.displayName ?? "?"} memberId={todo.ownerId} size={16} /> {name(todo.ownerId ?? "")} · its owner
        </span>
      ) : null}
      {people.map((id) => (
        <span key={id} className="w1-chip">
          <Avatar name={ws.member(id)?.displayName ?? "?"} memberId={id} size={16} /> {name(id)}
          {decides || id === me ? (
            <button
              type="button"
              className="w1-chip__x"
              aria-label={id === me ? "Take yourself off it" : `Unassign ${ws.member(id) ? firstName(ws.member(id)!.displayName) : "them"}`}
              onClick={() => onSet(people.filter((p) => p !== id))}
            >
              ×
            </button>
          ) : null}
        </span>
      ))}
      {decides && free.length > 0 ? (
        <Select aria-label="Assign someone" placeholder="Assign" value="" options={free.map((p) => ({ value: p.id, label: p.id === me ? "Me" : p.displayName }))} onChange={(event) => onSet([...people, event.target.value])} />
      ) : null}
      {todo.agent ? <Badge tone="agent">✦ {ws.member(todo.agent.memberId)?.displayName ?? "An agent"}</Badge> : null}
    </span>
  );
}

export function TaskSubtasks({ todo, subtasks, canEdit, onOpenTodo, onAdd }: { todo: Todo; subtasks: Todo[]; canEdit: boolean; onOpenTodo: (id: string) => void; onAdd: (title: string) => Promise<boolean> }) {
  const store = useTodos();
  const ws = useWorkspace();
  const toast = useToast();
  const [title, setTitle] = useState("");
  if (todo.parentId) return null;
  const mayAdd = canEdit && todo.status !== "done";
  if (!subtasks.length && !mayAdd) return null;
  const done = subtasks.filter((s) => s.status === "done").length;
  return (
    <section className="w1-section" aria-label="Sub-tasks">
      <h3 className="w1-section__head">
        Sub-tasks{subtasks.length ? ` · ${done} of ${subtasks.length} done` : ""}
      </h3>
      <ul className="w1-subtasks">
        {subtasks.map((sub) => {
          const finished = sub.status === "done";
          const status = todoAgentStatus(sub, (id) => ws.member(id));
          return (
            <li key={sub.id} className="w1-subtask">
              <button
                type="button"
                className="w1-row__toggle"
                aria-label={`${finished ? "Reopen" : "Mark done"}: ${sub.title}`}
                disabled={sub.canEdit === false}
                onClick={() => store.update(sub.id, { status: finished ? "open" : "done" }).catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))}
              >
                <StageIcon stage={taskStage(sub)} size={15} />
              </button>
              <button type="button" className="qv-linkbutton w1-subtask__title" onClick={() => onOpenTodo(sub.id)}>
                {sub.title}
              </button>
              {status && sub.agent ? (
                <span className="w1-meta__agent">
                  ✦ {ws.member(sub.agent.memberId)?.displayName ?? "An agent"} · {statusAfterName(status.label)}
                </span>
              ) : (
                assigneesOf(sub)
                  .slice(0, 3)
                  .map((id) => <Avatar key={id} name={ws.member(id)?.displayName ?? "?"} memberId={id} size={16} />)
              )}
            </li>
          );
        })}
      </ul>
      {mayAdd ? (
        <input
          className="w1-input"
          aria-label="New sub-task"
          placeholder="Add a sub-task, then press Enter"
          maxLength={500}
          value={title}
          onChange={(event) => setTitle(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            const text = title.trim();
            if (!text) return;
            setTitle("");
            void onAdd(text).then((ok) => {
              if (!ok) setTitle((now) => now || text);
            });
          }}
        />
      ) : null}
    </section>
  );
}

// The page editor carries a rich-text editor: it loads only when someone edits a description.
const PageEditor = lazy(() => import("../knowledge/KnowledgePageEditor").then((m) => ({ default: m.KnowledgePageEditor })));
const DESCRIPTION_PLACEHOLDER = "Write it up: what this is, and what whoever does it should know.";

/** A description being edited: whether it is, what is typed and the description it started from. */
export interface DescriptionDraft {
  editing: boolean;
  text: string;
  from: string;
}

export interface TaskDescriptionProps {
  todo: Todo;
  canEdit: boolean;
  wide: boolean;
  /** Saves the Markdown; true once it is saved. */
  onSave: (markdown: string) => Promise<boolean>;
  onEditing: (on: boolean) => void;
  /**
   * Where the edit is kept when the pane keeps it: widening the pane draws the description afresh
   * in the wide sheet, which carries on with the same edit.
   */
  held?: RefObject<DescriptionDraft>;
}

/** The description, read as Markdown (folding when long unless the pane is wide), and edited in the page editor. */
export function TaskDescription({ todo, canEdit, wide, onSave, onEditing, held }: TaskDescriptionProps) {
  const [unfolded, setUnfolded] = useState(false);
  const own = useRef<DescriptionDraft>({ editing: false, text: "", from: "" });
  const draft = held ?? own;
  const [editing, setEditing] = useState(() => draft.current.editing);
  const [busy, setBusy] = useState(false);
  const editingRef = useRef(false);
  editingRef.current = editing;

  const edit = (on: boolean) => {
    draft.current.editing = on;
    setEditing(on);
    onEditing(on);
  };
  // Escape ends an edit that changed nothing; a changed description waits for Done or Cancel.
  useEscapeLayer(editing, () => {
    if (draft.current.text === (todo.notes ?? "")) edit(false);
  });
  // Opening another task ends the edit (not drawing this one afresh, which carries on with it).
  const shownId = useRef(todo.id);
  useEffect(() => {
    if (shownId.current === todo.id) return;
    shownId.current = todo.id;
    if (editingRef.current) edit(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [todo.id]);

  if (todo.suggestion === "pending") return null;
  const notes = todo.notes ?? "";

  if (editing) {
    const done = async () => {
      setBusy(true);
      const saved = await onSave(draft.current.text);
      setBusy(false);
      if (saved) edit(false);
    };
    return (
      <section className="w1-section" aria-label="Description">
        <h3 className="w1-section__head">
          Description
          <span className="w1-section__actions">
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => edit(false)}>
              Cancel
            </Button>
            <Button size="sm" disabled={busy} onClick={() => void done()}>
              Done
            </Button>
          </span>
        </h3>
        <Suspense fallback={<p className="w1-desc">Loading the editor…</p>}>
          <PageEditor initial={draft.current.text} placeholder={DESCRIPTION_PLACEHOLDER} onChange={(text) => (draft.current.text = text)} />
        </Suspense>
      </section>
    );
  }

  const start = () => {
    draft.current.text = notes;
    draft.current.from = notes;
    edit(true);
  };
  if (!notes.trim()) {
    return canEdit ? (
      <section className="w1-section" aria-label="Description">
        <h3 className="w1-section__head">Description</h3>
        <button type="button" className="qv-linkbutton" onClick={start}>
          Add a description
        </button>
      </section>
    ) : null;
  }
  const long = markdownToPlainText(notes).length > DESCRIPTION_FOLD;
  const clamped = long && !wide && !unfolded;
  return (
    <section className="w1-section" aria-label="Description">
      <h3 className="w1-section__head">
        Description
        {canEdit ? (
          <span className="w1-section__actions">
            <Button size="sm" variant="ghost" onClick={start}>
              Edit
            </Button>
          </span>
        ) : null}
      </h3>
      <div className={clamped ? "qv-md w1-desc w1-desc--clamped" : "qv-md w1-desc"} dangerouslySetInnerHTML={md(notes)} />
      {clamped ? (
        <button type="button" className="qv-linkbutton" onClick={() => setUnfolded(true)}>
          Show more
        </button>
      ) : null}
    </section>
  );
}

const LINK_KINDS = [
  { value: "waits", label: "Waits on", hint: "This can't finish until that one is done" },
  { value: "blocks", label: "Blocks", hint: "That one can't finish until this is done" },
  { value: "related", label: "Related to", hint: "Worth seeing together" },
];

/** The records a task may be linked to: not itself, not linked yet, no suggestions, not its parent or its sub-tasks. */
function linkChoices(todo: Todo, all: Iterable<Todo>): Todo[] {
  const linked = new Set([...(todo.dependsOn ?? []), ...(todo.blocking ?? []), ...(todo.related ?? [])].map((l) => l.id));
  return [...all]
    .filter((t) => t.id !== todo.id && !linked.has(t.id) && t.suggestion !== "pending" && t.parentId !== todo.id && t.id !== todo.parentId)
    .sort((a, b) => (a.status === b.status ? a.title.localeCompare(b.title) : a.status === "open" ? -1 : 1));
}

export function TaskLinks({ todo, canEdit, onOpenTodo, onChanged }: { todo: Todo; canEdit: boolean; onOpenTodo: (id: string) => void; onChanged: () => void }) {
  const store = useTodos();
  const toast = useToast();
  const [kind, setKind] = useState("waits");
  const groups = [
    { key: "waits", title: "Waits on", links: todo.dependsOn ?? [] },
    { key: "blocks", title: "Blocks", links: todo.blocking ?? [] },
    { key: "related", title: "Related", links: todo.related ?? [] },
  ];
  const any = groups.some((g) => g.links.length > 0);
  const choices = canEdit ? linkChoices(todo, store.todos.values()) : [];
  if ((!any && !(canEdit && choices.length)) || todo.suggestion === "pending") return null;
  const run = (call: () => Promise<Todo>, done?: string) =>
    call().then(
      (answer) => {
        store.upsert(answer);
        if (done) toast(done);
        onChanged();
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  const link = (otherId: string) => {
    if (kind === "waits") void run(() => store.api.addDependency(todo.id, otherId), "Linked. You'll hear when it changes.");
    else if (kind === "blocks") void run(() => store.api.addDependency(otherId, todo.id).then(() => todo), "Linked. That one now waits on this.");
    else void run(() => store.api.addRelation(todo.id, otherId));
  };
  const unlink = (group: string, otherId: string) => {
    if (group === "waits") void run(() => store.api.removeDependency(todo.id, otherId));
    else if (group === "blocks") void run(() => store.api.removeDependency(otherId, todo.id).then(() => todo));
    else void run(() => store.api.removeRelation(todo.id, otherId));
  };
  return (
    <section className="w1-section" aria-label="Linked tasks">
      <h3 className="w1-section__head">Linked tasks</h3>
      {groups.map((group) =>
        group.links.length ? (
          <div key={group.key} className="w1-links">
            <span className="w1-links__kind">{group.title}</span>
            <ul>
              {group.links.map((l) => (
                <li key={l.id} className="w1-link">
                  <StageIcon stage={l.stage ?? (l.status === "done" ? "done" : "todo")} size={13} />
                  {l.visible === false ? (
                    <span>{l.title}</span>
                  ) : (
                    <button type="button" className="qv-linkbutton" onClick={() => onOpenTodo(l.id)}>
                      {l.title}
                    </button>
                  )}
                  {canEdit ? <IconButton icon="x" size="sm" label={`Remove the link to ${l.title}`} onClick={() => unlink(group.key, l.id)} /> : null}
                </li>
              ))}
            </ul>
          </div>
        ) : null,
      )}
      {canEdit && choices.length ? (
        <div className="w1-links__add">
          <Select aria-label="Kind of link" value={kind} options={LINK_KINDS} onChange={(event) => setKind(event.target.value)} />
          <Select aria-label="Link a task" placeholder="Choose a task" value="" options={choices.map((t) => ({ value: t.id, label: t.title }))} onChange={(event) => link(event.target.value)} />
        </div>
      ) : null}
    </section>
  );
}

/** An activity line's words for a task: "to-do" reads "task", and it starts with a capital. */
function taskEventLine(event: TodoEvent, authorKind: "human" | "agent" | "system"): string {
  const words = describeTodoEvent(event, authorKind);
  const body = (event.body ?? "").trim();
  const inline = words.inline || (event.kind === "git" && Boolean(body));
  let line = `${words.verb}${words.tail ? words.tail : inline ? ` ${body}` : ""}${words.parenthesised ? ` (${body})` : ""}`.trim();
  line = line.replace(/\bto-do\b/g, "task");
  return line ? line[0]!.toUpperCase() + line.slice(1) : "";
}

export function TaskActivity({ events, onComment }: { events: TodoEvent[]; onComment: (text: string) => Promise<boolean> }) {
  const ws = useWorkspace();
  const [text, setText] = useState("");
  const send = () => {
    const body = text.trim();
    if (!body) return;
    void onComment(body).then((ok) => {
      if (ok) setText("");
    });
  };
  return (
    <section className="w1-section" aria-label="Activity">
      <h3 className="w1-section__head">Activity</h3>
      <ul className="w1-activity">
        {events.map((event) => {
          const author = event.authorId ? ws.member(event.authorId) : undefined;
          const name = event.authorId ? author?.displayName ?? "Someone" : event.kind === "git" ? "GitHub" : "Quorvane";
          const kind = !event.authorId ? "system" : author?.kind === "agent" ? "agent" : "human";
          const body = (event.body ?? "").trim();
          const words = describeTodoEvent(event, kind);
          const below = event.kind !== "comment" && body && !words.inline && !words.parenthesised && event.kind !== "git";
          return (
            <li key={event.id} className="w1-event">
              <Avatar name={name} memberId={author?.id} kind={author?.kind === "agent" ? "agent" : "human"} size={18} />
              <div>
                <div className="w1-event__head">
                  <strong>{name}</strong>
                  {event.forId ? ` for ${ws.member(event.forId)?.displayName ?? "someone"}` : ""}
                  <span className="w1-event__time"> {formatWhen(event.createdAt)}</span>
                </div>
                {event.kind === "comment" ? <div className="qv-md" dangerouslySetInnerHTML={md(body)} /> : <div>{taskEventLine(event, kind)}</div>}
                {below ? <div className="qv-md" dangerouslySetInnerHTML={md(body)} /> : null}
              </div>
            </li>
          );
        })}
      </ul>
      <div className="w1-comment">
        <input
          className="w1-input"
          aria-label="Comment"
          placeholder="Add a comment"
          maxLength={8000}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              send();
            }
          }}
        />
        <Button size="sm" disabled={!text.trim()} onClick={send}>
          Comment
        </Button>
      </div>
    </section>
  );
}


const PR_BADGES: Record<string, { label: string; tone: "muted" | "info" | "ok" }> = {
  draft: { label: "Draft", tone: "muted" },
  open: { label: "Ready for review", tone: "info" },
  merged: { label: "Merged", tone: "ok" },
  closed: { label: "Closed", tone: "muted" },
};

/** What "Copy branch name" copies: the first open branch, else a name made from the reference and title. */
function branchToCopy(todo: Todo, links: readonly GitLink[]): string {
  const open = links.find((l) => l.kind === "branch" && l.state !== "deleted");
  return open ? open.ref : branchName(todo.ref ?? "", todo.title);
}

export function TaskGitSection({ todo, links, onCopy }: { todo: Todo; links: GitLink[]; onCopy: (text: string) => void }) {
  if (!todo.ref || todo.suggestion === "pending") return null;
  return (
    <section className="w1-section" aria-label="Git">
      <h3 className="w1-section__head">
        Git
        <Button size="sm" variant="ghost" icon="git-branch" onClick={() => onCopy(branchToCopy(todo, links))}>
          Copy branch name
        </Button>
      </h3>
      {links.length === 0 ? (
        <p className="w1-hint">
          Name {todo.ref} in a branch, a commit or a pull request, and it shows here.
        </p>
      ) : (
        <ul className="w1-git">
          {links.map((link) =>
            link.kind === "pull_request" ? (
              <li key={link.id} className="w1-git__item">
                <Icon name={link.state === "merged" ? "git-merge" : "git-pull-request"} size={13} />
                {link.url ? (
                  <button type="button" className="qv-linkbutton" title={link.title} onClick={() => void openExternal(link.url!)}>
                    #{link.ref} {link.title}
                  </button>
                ) : (
                  <span>
                    #{link.ref} {link.title}
                  </span>
                )}
                {link.state === "open" && link.reviewState ? (
                  link.reviewState === "approved" ? (
                    <Badge tone="ok">Approved</Badge>
                  ) : (
                    <Badge tone="warn">Changes requested</Badge>
                  )
                ) : (
                  <Badge tone={PR_BADGES[link.state ?? ""]?.tone ?? "muted"}>{PR_BADGES[link.state ?? ""]?.label ?? link.state}</Badge>
                )}
              </li>
            ) : (
              <li key={link.id} className="w1-git__item">
                <Icon name="git-branch" size={13} />
                <code>{link.ref}</code>
                <span className="w1-hint">{link.state === "deleted" ? "Deleted" : `${link.commits ?? 0} commit${link.commits === 1 ? "" : "s"}`}</span>
              </li>
            ),
          )}
        </ul>
      )}
    </section>
  );
}
