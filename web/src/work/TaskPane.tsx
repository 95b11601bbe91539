import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { useResizablePanel } from "../conversations/useResizablePanel";
import { firstName } from "../lib/format";
import { copyText, type JumpTarget } from "../lib/shell";
import { renderMarkdown } from "../markdown";
import { Avatar, Badge, Button, Icon, IconButton, Select, TextArea, useDismiss, useEscapeLayer, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { EvidenceList, HandOffForm, TodoAgentCard } from "./agentWork";
import { PlanItFirst, PlanningCard } from "./planning";
import { formatDueWhen, formatRemindPhrase, quickDue, recurrenceWords, todoOverdue, tomorrowAtNine } from "./listRules";
import { DueField, LabelsEditor } from "./paneParts";
import { useTodos } from "./store";
import { useTodoDetail } from "./useTodoDetail";
import { useMyProjects, useProjectStatuses } from "./taskHooks";
import { assigneesOf, dayWord, moveTargetOf, taskColumns, taskSpanDays, type MoveTarget, type TaskColumn } from "./taskModel";
import {
  BlockedBox,
  BlockedForm,
  TaskActivity,
  TaskAssignees,
  TaskDescription,
  TaskGitSection,
  TaskLinks,
  TaskStatusSelect,
  TaskSubtasks,
  type BlockedNeed,
  type DescriptionDraft,
} from "./taskSections";
import { todoInvolves, todoNeedsYou } from "./todoModel";
import type { Todo, TodoPatch } from "./types";
import "./work.css";
import "./tasks.css";
import "../workspace/workspace.css";

interface TaskPaneProps {
  id: string;
  overlay?: boolean;
  onClose: () => void;
  onOpenTodo: (id: string) => void;
  onJump: (target: JumpTarget) => void;
  onOpenConversation: (roomId: string) => void;
}

// A pane left wide opens the next task wide too, for the life of the page.
let lastWide = false;

const DETAIL_KEY = (t: Todo | undefined) =>
  t
    ? [
        t.updatedAt,
        t.stage,
        t.agent?.state,
        t.agent?.run?.status,
        Array.isArray(t.agent?.run?.permissions) ? t.agent!.run!.permissions.length : 0,
        t.subtasks?.total,
        t.subtasks?.done,
        t.planning?.state,
        t.planning?.round,
        t.planning?.turnAgentId,
        t.planning?.agreedBy?.length,
        t.planning?.steps?.filter((s) => s.done).length,
      ].join("|")
    : "";

/** The badge of what the task needs from the viewer. */
function needsBadge(todo: Todo): string {
  if (todo.planning?.state === "escalated") return "Decide: no agreement";
  if (todo.planning?.state === "proposed" || todo.agent?.state === "plan") return "Plan to approve";
  if (todo.agent?.state === "review") return "Review it";
  if (todo.agent?.state === "failed") return "It failed";
  if (todo.stage === "blocked") return "Blocked: needs you";
  return "Needs you";
}

/** One project task in full: status, what it needs, fields, description, agent work, sub-tasks, links and activity. */
export function TaskPane({ id, overlay = false, onClose, onOpenTodo, onJump, onOpenConversation }: TaskPaneProps) {
  const store = useTodos();
  const ws = useWorkspace();
  const toast = useToast();
  const [wide, setWideState] = useState(lastWide);
  const setWide = (on: boolean) => {
    lastWide = on;
    setWideState(on);
  };
  const panel = useResizablePanel<HTMLElement>("quorvane.taskWidth.v1", 424, overlay || wide);
  const [menu, setMenu] = useState(false);
  const [blocking, setBlocking] = useState<TaskColumn | null>(null);
  const [moreFields, setMoreFields] = useState(false);
  const [offer, setOffer] = useState<"hand" | "plan" | null>(null);
  const menuAnchor = useRef<HTMLSpanElement>(null);
  const widenedByEdit = useRef(false);
  const descriptionDraft = useRef<DescriptionDraft>({ editing: false, text: "", from: "" });
  useDismiss(menu, () => setMenu(false), menuAnchor);
  // Escape narrows a wide pane first, then closes it, saving a field being typed in.
  useEscapeLayer(true, onClose, { element: panel.ref });
  useEscapeLayer(wide, () => setWide(false));
  const freshness = DETAIL_KEY(store.todos.get(id));
  const { detail, setDetail, gone, apply, showing } = useTodoDetail(id, freshness);
  const todo = store.todos.get(id) ?? (detail?.todo.id === id ? detail.todo : undefined);
  const [title, setTitle] = useState(todo?.title ?? "");
  const [acceptance, setAcceptance] = useState(todo?.acceptance ?? "");
  const titleBox = useRef<HTMLTextAreaElement>(null);
  // The title field grows to show a long title whole instead of cutting its second line.
  useLayoutEffect(() => {
    const box = titleBox.current;
    if (!box) return;
    box.style.height = "auto";
    box.style.height = `${box.scrollHeight + box.offsetHeight - box.clientHeight}px`;
  }, [title, wide]);
  const projects = useMyProjects();
  const statuses = useProjectStatuses(todo?.projectId ?? null);
  const columns = taskColumns(statuses);

  // Seen once per task opened, and only when it involves the viewer.
  const involves = todo ? todoInvolves(todo, store.me) : false;
  useEffect(() => {
    store.clearHighlight(id);
    if (involves) store.api.seen(id).catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the store is new at every change; what it lends here is not
  }, [id, involves]);

  useEffect(() => {
    setTitle(todo?.title ?? "");
    setAcceptance(todo?.acceptance ?? "");
  }, [id, todo?.title, todo?.acceptance]);
  useEffect(() => {
    setBlocking(null);
    setOffer(null);
  }, [id]);

  // A pane closed while its description is being edited (another task opens in a pane of its own)
  // saves what was typed, as leaving the title or "Done when" does; and a pane the edit widened
  // doesn't make the next one open wide.
  const update = store.update;
  useEffect(
    () => () => {
      const draft = descriptionDraft.current;
      if (draft.editing && draft.text !== draft.from) update(id, { notes: draft.text }).catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
      if (widenedByEdit.current) lastWide = false;
    },
    [id, update, toast],
  );

  const fail = (failure: unknown) => {
    toast(errorText(failure), { tone: "danger" });
    return false;
  };
  const save = (patch: TodoPatch) => {
    store.update(id, patch).catch(fail);
  };
  const move = async (target: MoveTarget | { blocked: BlockedNeed }) => {
    try {
      store.upsert(await store.api.move(id, target as never));
      return true;
    } catch (failure) {
      return fail(failure);
    }
  };
  const unblock = async (answer: string) => {
    try {
      const result = await store.api.unblock(id, answer);
      if (result) store.upsert(result);
      else {
        store.drop(id);
        toast("Answered. It isn't waiting on you any more.");
        onClose();
      }
      return true;
    } catch (failure) {
      return fail(failure);
    }
  };
  const copy = (text: string) => {
    void copyText(text).then((ok) => (ok ? toast(`Copied ${text}`) : toast("It couldn't be copied here.", { tone: "danger" })));
  };
  const reloadDetail = () => {
    store.api.detail(id).then((answer) => showing(id) && setDetail(answer), () => undefined);
  };

  const classes = ["qv-thread", "td-pane", "w1-pane"];
  if (overlay && !wide) classes.push("qv-thread--overlay", "qv-panel");
  if (wide) classes.push("w1-pane--wide");

  if (!todo) {
    return (
      <aside ref={panel.ref} className={classes.join(" ")} aria-label="Task" style={{ width: wide ? undefined : panel.width }}>
        <div className="w1-pane__head">
          <span />
          <IconButton icon="x" label="Close" title="Close (Esc)" onClick={onClose} />
        </div>
        <p className="td-pane__hint td-pane__pad">{gone ? "This task isn't there any more, or isn't yours to see." : "Loading…"}</p>
      </aside>
    );
  }

  const me = store.me;
  const canEdit = todo.canEdit !== false;
  const owner = todo.ownerId === me;
  const people = assigneesOf(todo);
  const decides = owner || (canEdit && !people.includes(me));
  const suggestion = todo.suggestion === "pending";
  const now = Date.now();
  const parent = todo.parentId ? store.todos.get(todo.parentId) : undefined;
  const project = projects.find((p) => p.id === todo.projectId);
  const projectName = project?.name;
  const source = todo.source;
  const sourceRoom = source?.roomId ? findConversation(ws.state, source.roomId) : undefined;
  const ownerName = ws.member(todo.ownerId)?.displayName;
  const planningOn = ["planning", "proposed", "escalated"].includes(todo.planning?.state ?? "");
  const mayOffer = canEdit && todo.status === "open" && !todo.agent && !planningOn && todo.planning?.state !== "approved" && !suggestion;
  const showOptional = canEdit && (Boolean(todo.remindAt) || moreFields);
  const gitLinks = detail?.git ?? [];

  const decideSuggestion = (keep: boolean) => {
    store.api.decideSuggestion(id, keep).then(() => {
      if (keep) void store.reload();
      else {
        store.drop(id);
        onClose();
      }
    }, fail);
  };
  const snooze = (preset: "20m" | "1h" | "tomorrow") => {
    store.api.snooze(id, preset, preset === "tomorrow" ? tomorrowAtNine() : undefined).then((answer) => {
      store.upsert(answer);
      if (answer.remindAt) toast(`I'll remind you ${formatRemindPhrase(answer.remindAt)}`);
    }, fail);
  };

  const header = (
    <div className="w1-pane__head">
      <TaskStatusSelect todo={todo} columns={columns} canEdit={canEdit && !suggestion} onMove={(target) => void move(target)} onBlock={setBlocking} />
      {todo.ref ? (
        <button type="button" className="w1-ref w1-ref--button" title={`Copy ${todo.ref}`} aria-label={`Copy the reference ${todo.ref}`} onClick={() => copy(todo.ref!)}>
          {todo.ref}
        </button>
      ) : null}
      {todoNeedsYou(todo, me) ? <span className="w1-badge w1-badge--warning">{needsBadge(todo)}</span> : null}
      <span className="w1-pane__spacer" />
      {owner || people.includes(me) ? (
        <span ref={menuAnchor} className="td-menuanchor">
          <IconButton icon="ellipsis" label="More" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu(!menu)} />
          {menu ? (
            <div className="td-menu" role="menu">
              {owner ? (
                <button
                  type="button"
                  role="menuitem"
                  className="td-menu__item td-menu__item--danger"
                  onClick={() => {
                    setMenu(false);
                    store.remove(id).then(() => {
                      toast("Task deleted");
                      onClose();
                    }, fail);
                  }}
                >
                  Delete task
                </button>
              ) : (
                <button
                  type="button"
                  role="menuitem"
                  className="td-menu__item"
                  onClick={() => {
                    setMenu(false);
                    save({ assigneeIds: people.filter((p) => p !== me) });
                    onClose();
                  }}
                >
                  Hand it back to {ownerName ?? "its owner"}
                </button>
              )}
            </div>
          ) : null}
        </span>
      ) : null}
      <IconButton icon={wide ? "minimize-2" : "maximize-2"} label={wide ? "Back to the side panel" : "Open wide"} onClick={() => setWide(!wide)} />
      <IconButton icon="x" label="Close" title="Close (Esc)" onClick={onClose} />
    </div>
  );

  const top = (
    <div className="w1-pane__top">
      {todo.parentId ? (
        <button type="button" className="qv-linkbutton" onClick={() => onOpenTodo(todo.parentId!)}>
          Part of “{parent?.title ?? "another task"}”
        </button>
      ) : null}
      <TextArea
        ref={titleBox}
        className="w1-pane__title"
        aria-label="Title"
        rows={1}
        maxLength={500}
        readOnly={!canEdit}
        value={title}
        onChange={(event) => setTitle(event.target.value.replace(/\n/g, " "))}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            event.currentTarget.blur();
          }
        }}
        onBlur={() => {
          const next = title.trim();
          if (canEdit && next && next !== todo.title) save({ title: next });
          else setTitle(todo.title);
        }}
      />
      {suggestion ? (
        <div className="td-suggest">
          Suggested by ✦ {ws.member(todo.suggestedBy)?.displayName ?? "an agent"}
          {todo.notes?.trim() ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(todo.notes) }} /> : null}
          <Button size="sm" onClick={() => decideSuggestion(true)}>
            Keep it
          </Button>
          <Button size="sm" variant="ghost" onClick={() => decideSuggestion(false)}>
            Dismiss
          </Button>
        </div>
      ) : null}
      {blocking ? (
        <BlockedForm
          saveLabel="Mark blocked"
          onSave={async (need) => {
            if (await move({ ...moveTargetOf(blocking), blocked: need } as never)) setBlocking(null);
          }}
          onCancel={() => setBlocking(null)}
        />
      ) : todo.blocked && todo.stage === "blocked" ? (
        <BlockedBox todo={todo} canEdit={canEdit} onMove={(target) => move(target)} onUnblock={unblock} />
      ) : null}
    </div>
  );

  const fields = (
    <dl className="td-fields w1-fields">
      <dt>Doing it</dt>
      <dd>
        <TaskAssignees todo={todo} decides={decides && canEdit} onSet={(ids) => save({ assigneeIds: ids })} />
      </dd>
      <dt>Project</dt>
      <dd>
        {owner && !todo.parentId ? (
          <Select
            aria-label="Project"
            value={todo.projectId ?? ""}
            options={[
              { value: "", label: "No project", hint: "A personal task" },
              ...projects.map((p) => ({ value: p.id, label: p.name })),
              ...(todo.projectId && !project ? [{ value: todo.projectId, label: "Its project" }] : []),
            ]}
            onChange={(event) => save(event.target.value ? { projectId: event.target.value, visibility: "project" } : { projectId: null })}
          />
        ) : todo.projectId ? (
          projectName ?? "A project"
        ) : (
          "No project"
        )}
      </dd>
      <dt>Who sees it</dt>
      <dd>
        {owner && todo.projectId ? (
          <Select
            aria-label="Who sees it"
            value={todo.visibility ?? "private"}
            options={[
              { value: "project", label: `Everyone in ${projectName ?? "the project"}` },
              { value: "private", label: "Only me and whoever does it" },
            ]}
            onChange={(event) => save({ visibility: event.target.value as Todo["visibility"] })}
          />
        ) : todo.projectId && todo.visibility === "project" ? (
          `Everyone in ${projectName ?? "its project"}`
        ) : (
          <span>
            <Icon name="lock" size={11} />{" "}
            {owner
              ? `Only you${people.filter((p) => p !== me).length ? ` and ${people.filter((p) => p !== me).map((p) => ws.member(p)?.displayName ?? "someone").join(", ")}` : ""}`
              : `Only ${firstName(ownerName)} and whoever does it`}
          </span>
        )}
      </dd>
      <dt>Starts</dt>
      <dd>
        {canEdit ? (
          <DueField
            label="Start date"
            placeholder="No start date"
            withTime={false}
            value={todo.startAt}
            onChange={(time) => {
              if (!time) return save({ startAt: null });
              const day = new Date(time);
              day.setHours(0, 0, 0, 0);
              save({ startAt: day.toISOString() });
            }}
          />
        ) : todo.startAt ? (
          dayWord(todo.startAt, now)
        ) : (
          "No start date"
        )}
      </dd>
      <dt>Due</dt>
      <dd>
        {canEdit ? (
          <DueField label="Due date" placeholder="No due date" withTime={!todo.allDay} value={todo.dueAt} onChange={(time) => save(time ? { dueAt: time } : { dueAt: null, recurrence: null })} />
        ) : todo.dueAt ? (
          formatDueWhen(todo.dueAt, todo.allDay, now)
        ) : (
          "No due date"
        )}
        {(taskSpanDays(todo) ?? 0) > 1 ? <span className="w1-hint"> {taskSpanDays(todo)} days</span> : null}
        {todoOverdue(todo, now) ? <span className="td-late"> Overdue</span> : null}
        {todo.recurrence ? (
          <Badge tone="info">
            <Icon name="repeat" size={11} /> {recurrenceWords(todo.recurrence)}
          </Badge>
        ) : null}
      </dd>
      <dt>Priority</dt>
      <dd>
        {canEdit ? (
          <Select
            aria-label="Priority"
            value={todo.priority ?? "normal"}
            options={[
              { value: "high", label: "High" },
              { value: "normal", label: "Normal" },
              { value: "low", label: "Low" },
            ]}
            onChange={(event) => save({ priority: event.target.value as Todo["priority"] })}
          />
        ) : (
          { high: "High", normal: "Normal", low: "Low" }[todo.priority ?? "normal"]
        )}
        {!showOptional ? (todo.labels ?? []).map((l) => <Badge key={l} tone="muted">{l}</Badge>) : null}
      </dd>
      {showOptional ? (
        <>
          <dt>Due is</dt>
          <dd className="td-presets">
            <Button size="sm" variant="ghost" onClick={() => save(quickDue("today"))}>
              Today
            </Button>
            <Button size="sm" variant="ghost" onClick={() => save(quickDue("tomorrow"))}>
              Tomorrow
            </Button>
            <Button size="sm" variant="ghost" onClick={() => save(quickDue("monday"))}>
              Next Monday
            </Button>
            {todo.dueAt ? (
              <Button size="sm" variant="ghost" aria-pressed={Boolean(todo.allDay)} onClick={() => save({ allDay: !todo.allDay })}>
                All day
              </Button>
            ) : null}
          </dd>
          <dt>Reminder</dt>
          <dd>
            <DueField label="Reminder" value={todo.remindAt} min={new Date()} onChange={(time) => save({ remindAt: time })} />
            <span className="td-presets">
              <Button size="sm" variant="ghost" onClick={() => snooze("20m")}>
                In 20 min
              </Button>
              <Button size="sm" variant="ghost" onClick={() => snooze("1h")}>
                In 1 hour
              </Button>
              <Button size="sm" variant="ghost" onClick={() => snooze("tomorrow")}>
                Tomorrow 9:00
              </Button>
            </span>
          </dd>
          <dt>Labels</dt>
          <dd>
            <LabelsEditor todo={todo} onChange={(labels) => save({ labels })} />
          </dd>
        </>
      ) : null}
      {canEdit && !todo.remindAt ? (
        <dd className="w1-fields__more">
          <button type="button" className="qv-linkbutton" onClick={() => setMoreFields(!moreFields)}>
            {moreFields ? "Fewer fields" : "Reminder, repeat and labels"}
          </button>
        </dd>
      ) : null}
    </dl>
  );

  const sourceBlock = source ? (
    <button
      type="button"
      className="w1-source"
      disabled={Boolean(source.deleted)}
      onClick={() => source.roomId && source.messageId && onJump({ roomId: source.roomId, messageId: source.messageId, parentId: source.parentId ?? null })}
    >
      <span className="w1-source__who">
        <Avatar name={ws.member(source.authorId)?.displayName ?? "Someone"} memberId={source.authorId ?? undefined} size={16} /> <strong>{ws.member(source.authorId)?.displayName ?? "Someone"}</strong> in{" "}
        {sourceRoom ? (sourceRoom.kind === "room" ? `#${sourceRoom.name}` : ws.conversationTitle(sourceRoom)) : "a conversation"}
      </span>
      {source.deleted ? <em>The message was deleted.</em> : source.excerpt ? <blockquote>{source.excerpt}</blockquote> : null}
    </button>
  ) : null;

  const git = hasFeature(ws.state.workspace, "git-links") ? <TaskGitSection todo={todo} links={gitLinks} onCopy={copy} /> : null;
  const description = (
    <>
      <TaskDescription
        todo={todo}
        canEdit={canEdit}
        wide={wide}
        held={descriptionDraft}
        onSave={(notes) => store.update(id, { notes }).then(() => true, fail)}
        onEditing={(on) => {
          // Editing in the side panel widens the pane; the edit that widened it narrows it again.
          if (on && !wide) {
            widenedByEdit.current = true;
            setWide(true);
          } else if (!on && widenedByEdit.current) {
            widenedByEdit.current = false;
            setWide(false);
          }
        }}
      />
      {todo.acceptance || (todo.projectId && canEdit && !suggestion) ? (
        <section className="w1-section" aria-label="Done when">
          <h3 className="w1-section__head">Done when</h3>
          {canEdit ? (
            <TextArea
              aria-label="Done when"
              rows={2}
              maxLength={4000}
              placeholder="What a reviewer checks. Optional."
              value={acceptance}
              onChange={(event) => setAcceptance(event.target.value)}
              onBlur={() => {
                if (acceptance.trim() !== (todo.acceptance ?? "")) save({ acceptance: acceptance.trim() });
              }}
            />
          ) : (
            <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(todo.acceptance ?? "") }} />
          )}
        </section>
      ) : null}
      {planningOn ? <PlanningCard todo={todo} detail={detail} apply={apply} canEdit={canEdit} /> : null}
    </>
  );

  const agentBlock = (
    <>
      {planningOn && wide ? (
        <p className="w1-hint">
          {todo.planning?.state === "proposed" ? "A plan is waiting for approval" : todo.planning?.state === "escalated" ? "The planners couldn't agree, and it needs a decision" : "Agents are working out a plan"}. Whoever is chosen carries it
          out once it's approved.
        </p>
      ) : null}
      {mayOffer ? (
        offer === "hand" ? (
          <section className="w1-section" aria-label="Hand to an agent">
            <HandOffForm todo={todo} apply={apply} onCancel={() => setOffer(null)} />
          </section>
        ) : offer === "plan" ? (
          <PlanItFirst todo={todo} apply={apply} onCancel={() => setOffer(null)} />
        ) : (
          <section className="w1-section w1-offer">
            <span className="w1-blockform__actions">
              <Button size="sm" variant="agent" onClick={() => setOffer("hand")}>
                ✦ Hand to an agent
              </Button>
              <Button size="sm" variant="secondary" onClick={() => setOffer("plan")}>
                Plan it first
              </Button>
            </span>
            <p className="w1-hint">Hand it over, or have agents work out how and approve their plan before anything is done.</p>
          </section>
        )
      ) : canEdit ? (
        <TodoAgentCard todo={todo} detail={detail} apply={apply} onOpenTodo={onOpenTodo} onJump={onJump} onOpenConversation={onOpenConversation} listsSubtasks={false} />
      ) : todo.agent ? (
        <section className="w1-section">
          <p>
            <Avatar name={ws.member(todo.agent.memberId)?.displayName ?? "An agent"} memberId={todo.agent.memberId} kind="agent" size={18} /> {ws.member(todo.agent.memberId)?.displayName ?? "An agent"} is on it
          </p>
          {todo.agent.summary ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(todo.agent.summary) }} /> : null}
          <EvidenceList evidence={detail?.evidence ?? []} />
        </section>
      ) : null}
      {!planningOn ? <PlanningCard todo={todo} detail={detail} apply={apply} canEdit={canEdit} /> : null}
    </>
  );

  const rest = (
    <>
      <TaskSubtasks
        todo={todo}
        subtasks={detail?.subtasks ?? []}
        canEdit={canEdit}
        onOpenTodo={onOpenTodo}
        onAdd={async (text) => {
          try {
            await store.create({ title: text, parentId: id });
            reloadDetail();
            return true;
          } catch (failure) {
            return fail(failure);
          }
        }}
      />
      <TaskLinks todo={todo} canEdit={canEdit} onOpenTodo={onOpenTodo} onChanged={reloadDetail} />
      <TaskActivity events={detail?.events ?? []} onComment={(text) => apply(() => store.api.comment(id, text))} />
    </>
  );

  if (wide) {
    const sheet = (
      <>
        <button type="button" className="w1-scrim" aria-label="Back to the side panel" onClick={() => setWide(false)} />
        <div className="w1-sheet" role="dialog" aria-modal="false" aria-label={`Task: ${todo.title}`}>
          {header}
          <div className="w1-sheet__body">
            <div className="w1-sheet__main">
              {top}
              {description}
              {rest}
            </div>
            <div className="w1-sheet__side">
              {fields}
              {sourceBlock}
              {git}
              {agentBlock}
            </div>
          </div>
        </div>
      </>
    );
    const host = document.querySelector("[data-qv-shell]") ?? document.body;
    return createPortal(sheet, host);
  }

  return (
    <aside ref={panel.ref} className={classes.join(" ")} aria-label={`Task: ${todo.title}`} style={{ width: panel.width }}>
      <div {...panel.handle} aria-label="Resize the task" />
      {header}
      <div className="td-pane__body">
        {top}
        {fields}
        {sourceBlock}
        {git}
        {description}
        {agentBlock}
        {rest}
      </div>
    </aside>
  );
}
