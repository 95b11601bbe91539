import { createContext, memo, useCallback, useContext, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from "react";
import type { Member } from "../api/types";
import { errorText } from "../api/errors";
import { StageIcon } from "../blocks/StageIcon";
import { markdownToPlainText } from "../markdown";
import { Avatar, Button, Icon, IconButton, Modal, observeInDevicePixels, Select, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { statusAfterName, todoAgentStatus } from "./listRules";
import type { Project } from "./project";
import { useTodos } from "./store";
import { BlockedForm, type BlockedNeed } from "./taskSections";
import { useGrowingCount } from "../ui/growing";
import { OptionsMenu, TaskAdder } from "./TaskAdder";
import { ProjectTile } from "./TaskRow";
import { assigneesOf, columnOfTask, needsYouWords, STAGE_WORDS, taskNeedsYou, taskOverdue, taskStage, taskWhen, topLevelItems, type Stage, type TaskColumn, type TaskItem } from "./taskModel";
import type { Todo } from "./types";

export const TASK_DRAG_TYPE = "text/x-task";
const SCROLL_STEP = 296;
const EDGE_ZONE = 96;
const EDGE_SPEED = 20;

const COLUMN_KINDS: { value: Stage; label: string; hint: string }[] = [
  { value: "todo", label: "Not started", hint: "Work that hasn't begun" },
  { value: "doing", label: "In progress", hint: "Work has begun" },
  { value: "blocked", label: "Blocked", hint: "Always asks what the task needs" },
  { value: "review", label: "In review", hint: "Waiting for someone to check it" },
  { value: "done", label: "Done", hint: "Finished" },
];

/** Pixels to scroll this frame for a pointer `distance` from an edge: up to 20 at the very edge. */
function edgeStep(distance: number): number {
  return Math.ceil((Math.min(EDGE_ZONE, Math.max(0, EDGE_ZONE - distance)) / EDGE_ZONE) * EDGE_SPEED);
}

/** What a drop does: nothing on its own column, ask first on a blocked one (unless it is blocked already), else move. */
export function dropAction(item: TaskItem, target: TaskColumn, columns: readonly TaskColumn[]): "none" | "ask" | "move" {
  if (columnOfTask(item.task, columns)?.key === target.key) return "none";
  if (target.kind === "blocked" && taskStage(item.task) !== "blocked") return "ask";
  return "move";
}

/** Where a task from a message came from, as a card shows it. */
function roomWord(state: Parameters<typeof findConversation>[0], roomId: string | null | undefined): string {
  const room = findConversation(state, roomId);
  return room?.kind === "room" ? `#${room.name}` : "a message";
}

/** The name of the built-in column of a kind, else the kind's words. */
function kindHome(columns: readonly TaskColumn[], kind: Stage): string {
  return columns.find((c) => c.builtIn && c.kind === kind)?.name ?? STAGE_WORDS[kind];
}

/**
 * Who is who, for the cards. The workspace's context changes with every event (a message, a run);
 * the cards read only the members, so they draw again only when those change.
 */
type MemberLookup = (id: string | null | undefined) => Member | undefined;
const CardMembers = createContext<MemberLookup | null>(null);

/** Each item's column key, in one pass; items in no column are left out. */
function cardsByColumn(items: readonly TaskItem[], columns: readonly TaskColumn[]): Map<string, TaskItem[]> {
  const byColumn = new Map<string, TaskItem[]>(columns.map((c) => [c.key, []]));
  for (const item of topLevelItems(items)) {
    if (item.task.suggestion === "pending") continue;
    const key = columnOfTask(item.task, columns)?.key;
    if (key !== undefined) byColumn.get(key)?.push(item);
  }
  return byColumn;
}

interface BoardCardProps {
  item: TaskItem;
  active: boolean;
  inProject?: boolean;
  ownColumns?: boolean;
  onOpen: (id: string) => void;
  onDragStart?: () => void;
  /** Where it came from: "#<room>" or "a message"; the board works it out so a card needn't read the workspace. */
  where?: string;
  /** Today's date: a card's day words ("Today", "Tomorrow") are drawn again when it changes. */
  day?: string;
}

const BoardCard = memo(function BoardCard({ item, active, inProject, ownColumns, onOpen, onDragStart, where }: BoardCardProps) {
  const member = useContext(CardMembers) ?? NO_MEMBERS;
  const [dragged, setDragged] = useState(false);
  const task = item.task;
  const now = Date.now();
  const stage = taskStage(task);
  const draggable = task.canEdit !== false;
  const notes = task.notes ? markdownToPlainText(task.notes).slice(0, 220) : "";
  const when = taskWhen(task, now);
  const status = todoAgentStatus(task, member);
  const needs = taskNeedsYou(item) ? needsYouWords(item) : "";
  const planners = task.planning && ["planning", "proposed", "escalated"].includes(task.planning.state ?? "") ? task.planning.agentIds ?? [] : [];
  const people = assigneesOf(task);
  const foot = needs || (status && task.agent) || planners.length || people.length;
  const faces = [...people.slice(0, 3), ...(task.agent ? [task.agent.memberId] : []), ...planners.slice(0, 3)];
  return (
    <article
      className={["w1-card", active ? "w1-card--current" : "", dragged ? "w1-card--dragged" : "", task.canEdit === false ? "w1-card--readonly" : ""].join(" ").trim()}
      draggable={draggable}
      data-task-id={task.id}
      aria-label={task.title}
      onDragStart={
        draggable
          ? (event) => {
              event.dataTransfer.setData(TASK_DRAG_TYPE, task.id);
              event.dataTransfer.effectAllowed = "move";
              setDragged(true);
              onDragStart?.();
            }
          : undefined
      }
      onDragEnd={() => setDragged(false)}
    >
      <button type="button" className="w1-card__title" aria-current={active || undefined} onClick={() => onOpen(task.id)}>
        {task.title}
      </button>
      {notes ? <p className="w1-card__notes">{notes}</p> : null}
      {stage === "blocked" && task.blocked?.needs ? <p className="w1-card__needs">Needs: {task.blocked.needs}</p> : null}
      <div className="w1-meta">
        {task.ref ? <span className="w1-ref">{task.ref}</span> : null}
        {item.projectName && !inProject ? (
          <span className="w1-meta__project">
            <ProjectTile name={item.projectName} size={12} /> {item.projectName}
          </span>
        ) : null}
        {!ownColumns && item.statusName && item.statusName !== STAGE_WORDS[stage] ? <span className="w1-badge">{item.statusName}</span> : null}
        {when ? (
          <span className={taskOverdue(task, now) ? "w1-late" : undefined}>
            <Icon name="clock" size={11} /> {when}
          </span>
        ) : null}
        {task.priority === "high" ? (
          <span className="w1-late">
            <Icon name="flag" size={11} /> High
          </span>
        ) : null}
        {task.source ? (
          <span>
            <Icon name="message-square" size={11} /> {where ?? "a message"}
          </span>
        ) : null}
        {task.subtasks && task.subtasks.total ? (
          <span>
            <Icon name="list-checks" size={11} /> {task.subtasks.done}/{task.subtasks.total}
          </span>
        ) : null}
        {(task.dependsOn ?? []).some((d) => d.status === "open") ? (
          <span>
            <Icon name="link" size={11} /> Waits on {(task.dependsOn ?? []).filter((d) => d.status === "open").length}
          </span>
        ) : null}
      </div>
      {foot ? (
        <div className="w1-card__foot">
          {needs ? (
            <span className="w1-badge w1-badge--warning">{needs}</span>
          ) : status && task.agent ? (
            <span className="w1-meta__agent">
              ✦ {member(task.agent.memberId)?.displayName ?? "An agent"} · {statusAfterName(status.label)}
            </span>
          ) : planners.length ? (
            <span className="w1-meta__agent">✦ Planning</span>
          ) : (
            <span />
          )}
          <span className="w1-faces">
            {faces.map((id, i) => (
              <Avatar key={`${id}-${i}`} name={member(id)?.displayName ?? "?"} memberId={id} kind={member(id)?.kind === "agent" ? "agent" : "human"} size={18} />
            ))}
            {planners.length > 3 ? <span className="w1-faces__more">+{planners.length - 3}</span> : null}
            {people.length > 3 ? <span className="w1-faces__more">+{people.length - 3}</span> : null}
          </span>
        </div>
      ) : null}
    </article>
  );
});
const NO_MEMBERS: MemberLookup = () => undefined;

interface ColumnCardsProps {
  cards: TaskItem[];
  openId: string | null;
  inProject?: boolean;
  ownColumns?: boolean;
  onOpen: (id: string) => void;
  onDragStart: () => void;
  whereOf: (item: TaskItem) => string | undefined;
  day: string;
}

/** A column's cards; a long column draws its first cards at once and the rest just after. */
function ColumnCards({ cards, openId, inProject, ownColumns, onOpen, onDragStart, whereOf, day }: ColumnCardsProps) {
  const drawn = useGrowingCount(cards.length);
  return (
    <div className="w1-column__cards" data-more={drawn < cards.length || undefined}>
      {cards.length ? (
        cards.slice(0, drawn).map((item) => (
          <BoardCard
            key={item.task.id}
            item={item}
            active={item.task.id === openId}
            inProject={inProject}
            ownColumns={ownColumns}
            onOpen={onOpen}
            onDragStart={onDragStart}
            where={whereOf(item)}
            day={day}
          />
        ))
      ) : (
        <p className="w1-column__empty">Drop a task here</p>
      )}
    </div>
  );
}

export interface TaskBoardProps {
  items: TaskItem[];
  columns: TaskColumn[];
  openId: string | null;
  inProject?: boolean;
  ownColumns?: boolean;
  pick?: { projects: Project[]; value: string; onChange: (projectId: string) => void };
  canAdd: boolean;
  adding: string | null;
  onAdding: (id: string | null) => void;
  manage?: { projectId: string; changed: () => void };
  onOpen: (id: string) => void;
  onMove: (item: TaskItem, column: TaskColumn, blocked?: BlockedNeed) => Promise<boolean>;
  onAdd: (title: string, fields: { stage?: string; statusId?: string }) => Promise<Todo | null>;
}

/** One column per status; cards move by drag and drop, or from the pane's status select. */
export function TaskBoard({ items, columns, openId, inProject, ownColumns, pick, canAdd, adding, onAdding, manage, onOpen, onMove, onAdd }: TaskBoardProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const store = useTodos();
  const scroller = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<string | null>(null);
  const [asking, setAsking] = useState<{ item: TaskItem; column: TaskColumn } | null>(null);
  const [renaming, setRenaming] = useState<{ key: string; name: string } | null>(null);
  const [newColumn, setNewColumn] = useState<{ name: string; kind: Stage; error: string | null } | null>(null);
  const [shadows, setShadows] = useState({ left: false, right: false });
  const byColumn = useMemo(() => cardsByColumn(items, columns), [items, columns]);
  const members = ws.state.members;
  const memberOf = useMemo<MemberLookup>(() => (id) => (id ? members[id] : undefined), [members]);
  // The cards keep the same handlers from one draw to the next, so a draw of the board alone
  // (a hovered column, the scroll shadows) leaves them be.
  const latest = useRef({ onOpen, startScroll: () => undefined as void });
  latest.current.onOpen = onOpen;
  const openCard = useCallback((id: string) => latest.current.onOpen(id), []);
  const dragStarted = useCallback(() => latest.current.startScroll(), []);
  const whereOf = (item: TaskItem) => (item.task.source ? roomWord(ws.state, item.task.source.roomId) : undefined);

  const measure = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const left = el.scrollLeft > 2;
    const right = el.scrollWidth - el.clientWidth - el.scrollLeft > 2;
    setShadows((now) => (now.left === left && now.right === right ? now : { left, right }));
  }, []);
  // After every change, and whenever the board is resized.
  useEffect(() => measure());
  useEffect(() => {
    const el = scroller.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    // In whole device pixels: the scroll buttons it shows must not count as another resize.
    const observer = new ResizeObserver(() => measure());
    observeInDevicePixels(observer, el);
    return () => observer.disconnect();
  }, [measure]);

  // Auto-scroll while a card is dragged near an edge of the board or the work area.
  const drag = useRef<{ x: number; y: number; frame: number } | null>(null);
  const stopScroll = useCallback(() => {
    if (!drag.current) return;
    cancelAnimationFrame(drag.current.frame);
    drag.current = null;
    document.removeEventListener("dragover", follow, true);
    document.removeEventListener("dragend", stopScroll, true);
    document.removeEventListener("drop", stopScroll, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `follow` is made at every render; the one added is the one to take off
  }, []);
  const follow = useCallback((event: globalThis.DragEvent) => {
    if (drag.current) {
      drag.current.x = event.clientX;
      drag.current.y = event.clientY;
    }
  }, []);
  const startScroll = () => {
    stopScroll();
    drag.current = { x: -1, y: -1, frame: 0 };
    document.addEventListener("dragover", follow, true);
    document.addEventListener("dragend", stopScroll, true);
    document.addEventListener("drop", stopScroll, true);
    const tick = () => {
      const state = drag.current;
      const board = scroller.current;
      if (!state || !board) return;
      if (state.x >= 0) {
        const area = board.closest(".w1-view__body") as HTMLElement | null;
        const b = board.getBoundingClientRect();
        const a = area?.getBoundingClientRect();
        const left = Math.max(b.left, a?.left ?? 0, 0);
        const right = Math.min(b.right, a?.right ?? Infinity, window.innerWidth);
        if (state.x - left < EDGE_ZONE) board.scrollLeft -= edgeStep(state.x - left);
        else if (right - state.x < EDGE_ZONE) board.scrollLeft += edgeStep(right - state.x);
        if (area && a) {
          const top = Math.max(a.top, 0);
          const bottom = Math.min(a.bottom, window.innerHeight);
          if (state.y - top < EDGE_ZONE) area.scrollTop -= edgeStep(state.y - top);
          else if (bottom - state.y < EDGE_ZONE) area.scrollTop += edgeStep(bottom - state.y);
        }
      }
      state.frame = requestAnimationFrame(tick);
    };
    drag.current.frame = requestAnimationFrame(tick);
  };
  latest.current.startScroll = startScroll;
  useEffect(() => stopScroll, [stopScroll]);

  const drop = (column: TaskColumn, id: string) => {
    let item: TaskItem | undefined;
    for (const cards of byColumn.values()) item ??= cards.find((i) => i.task.id === id);
    if (!item) return;
    const action = dropAction(item, column, columns);
    if (action === "ask") setAsking({ item, column });
    else if (action === "move") void onMove(item, column);
  };

  const manageCall = (call: () => Promise<unknown>, done: string) =>
    call().then(
      () => {
        toast(done);
        manage?.changed();
        return true;
      },
      (failure: unknown) => {
        toast(errorText(failure), { tone: "danger" });
        return false;
      },
    );
  const saveRename = (column: TaskColumn) => {
    const name = renaming?.name.trim() ?? "";
    setRenaming(null);
    if (!manage || !column.statusId || !name || name === column.name) return;
    void manageCall(() => ws.api.renameProjectStatus(manage.projectId, column.statusId!, name), `Renamed “${column.name}” to “${name}”.`);
  };
  const swap = (index: number, by: number) => {
    if (!manage) return;
    const ids = columns.map((c) => c.statusId!).filter(Boolean);
    const other = index + by;
    if (other < 0 || other >= ids.length) return;
    [ids[index], ids[other]] = [ids[other]!, ids[index]!];
    void manageCall(() => ws.api.orderProjectStatuses(manage.projectId, ids), "Columns reordered.");
  };
  const addColumn = () => {
    if (!newColumn || !manage) return;
    const name = newColumn.name.trim();
    if (!name) return setNewColumn({ ...newColumn, error: "Give the column a name." });
    if (columns.some((c) => c.name.toLowerCase() === name.toLowerCase())) return setNewColumn({ ...newColumn, error: `There's already a column called ${name}.` });
    void manageCall(() => ws.api.addProjectStatus(manage.projectId, { name, kind: newColumn.kind }), `Added “${name}”. It counts as ${STAGE_WORDS[newColumn.kind].toLowerCase()}.`).then((ok) => {
      if (ok) setNewColumn(null);
    });
  };

  return (
    <div className={["w1-board", shadows.left ? "w1-board--more-left" : "", shadows.right ? "w1-board--more-right" : ""].join(" ").trim()}>
      {shadows.left ? <IconButton className="w1-board__scroll w1-board__scroll--left" icon="chevron-left" label="Scroll the board left" onClick={() => scroller.current?.scrollBy({ left: -SCROLL_STEP, behavior: "smooth" })} /> : null}
      {shadows.right ? <IconButton className="w1-board__scroll w1-board__scroll--right" icon="chevron-right" label="Scroll the board right" onClick={() => scroller.current?.scrollBy({ left: SCROLL_STEP, behavior: "smooth" })} /> : null}
      <CardMembers.Provider value={memberOf}>
        <div ref={scroller} className="w1-board__columns" onScroll={measure}>
          {columns.map((column, index) => {
            const cards = byColumn.get(column.key) ?? [];
            const managed = Boolean(manage && column.statusId);
            return (
              <section
                key={column.key}
                className={hover === column.key ? "w1-column w1-column--hover" : "w1-column"}
                aria-label={column.name}
                data-column={column.key}
                onDragOver={(event: DragEvent) => {
                  if (!event.dataTransfer.types.includes(TASK_DRAG_TYPE)) return;
                  event.preventDefault();
                  event.dataTransfer.dropEffect = "move";
                  if (hover !== column.key) setHover(column.key);
                }}
                onDragLeave={(event: DragEvent) => {
                  if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
                  setHover((now) => (now === column.key ? null : now));
                }}
                onDrop={(event: DragEvent) => {
                  if (!event.dataTransfer.types.includes(TASK_DRAG_TYPE)) return;
                  event.preventDefault();
                  setHover(null);
                  drop(column, event.dataTransfer.getData(TASK_DRAG_TYPE));
                }}
              >
                <header className="w1-column__head">
                  <StageIcon stage={column.kind} size={14} />
                  {renaming?.key === column.key ? (
                    <input
                      className="w1-input w1-column__rename"
                      aria-label="Column name"
                      maxLength={30}
                      autoFocus
                      value={renaming.name}
                      onFocus={(event) => event.currentTarget.select()}
                      onChange={(event) => setRenaming({ key: column.key, name: event.target.value })}
                      onBlur={() => saveRename(column)}
                      onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
                        if (event.key === "Enter") saveRename(column);
                        else if (event.key === "Escape") {
                          event.stopPropagation();
                          setRenaming(null);
                        }
                      }}
                    />
                  ) : (
                    <h3 className="w1-column__name">{column.name}</h3>
                  )}
                  <span className="w1-column__count">{cards.length}</span>
                  {managed ? (
                    <OptionsMenu
                      label={`Options for ${column.name}`}
                      options={[
                        { value: "rename", label: "Rename" },
                        { value: "left", label: "Move left", disabled: index === 0 },
                        { value: "right", label: "Move right", disabled: index === columns.length - 1 },
                        { value: "delete", label: "Delete column", disabled: column.builtIn, hint: column.builtIn ? "Built-in columns stay" : `Its tasks go to ${kindHome(columns, column.kind)}` },
                      ]}
                      onPick={(value) => {
                        if (value === "rename") setRenaming({ key: column.key, name: column.name });
                        else if (value === "left") swap(index, -1);
                        else if (value === "right") swap(index, 1);
                        else if (value === "delete")
                          void manageCall(() => ws.api.removeProjectStatus(manage!.projectId, column.statusId!), `Deleted “${column.name}”. Its tasks moved to ${kindHome(columns, column.kind)}.`);
                      }}
                    />
                  ) : null}
                </header>
                <ColumnCards cards={cards} openId={openId} inProject={inProject} ownColumns={ownColumns} onOpen={openCard} onDragStart={dragStarted} whereOf={whereOf} day={new Date().toDateString()} />
                {canAdd ? (
                  <TaskAdder
                    id={`col:${column.key}`}
                    label="Add task"
                    adding={adding}
                    onAdding={onAdding}
                    pick={pick}
                    onAdd={async (title) => {
                      if (column.kind === "blocked") {
                        const made = await onAdd(title, {});
                        if (!made) return false;
                        onAdding(null);
                        setAsking({ item: { task: store.todos.get(made.id) ?? made }, column });
                        return true;
                      }
                      return onAdd(title, column.statusId ? { statusId: column.statusId } : { stage: column.kind });
                    }}
                  />
                ) : null}
              </section>
            );
          })}
          {manage ? (
            <section className="w1-column w1-column--new" aria-label="New column">
              {newColumn ? (
                <form
                  className="w1-newcolumn"
                  aria-label="New column"
                  onSubmit={(event) => {
                    event.preventDefault();
                    addColumn();
                  }}
                  onKeyDown={(event) => {
                    if (event.key === "Escape") {
                      event.stopPropagation();
                      setNewColumn(null);
                    }
                  }}
                >
                  <input
                    className="w1-input"
                    aria-label="Column name"
                    placeholder="For example: QA"
                    maxLength={30}
                    autoFocus
                    value={newColumn.name}
                    onChange={(event) => setNewColumn({ ...newColumn, name: event.target.value, error: null })}
                  />
                  {newColumn.error ? (
                    <p className="w1-problem" role="alert">
                      {newColumn.error}
                    </p>
                  ) : null}
                  <div className="w1-blockform__label">
                    Counts as
                    <Select aria-label="Counts as" value={newColumn.kind} options={COLUMN_KINDS} onChange={(event) => setNewColumn({ ...newColumn, kind: event.target.value as Stage })} />
                  </div>
                  <p className="w1-hint">This tells Quorvane where a task in this column stands, so agents, Needs you, the calendar and the Team view keep working.</p>
                  <div className="w1-blockform__actions">
                    <Button size="sm" type="submit">
                      Add column
                    </Button>
                    <Button size="sm" variant="ghost" onClick={() => setNewColumn(null)}>
                      Cancel
                    </Button>
                  </div>
                </form>
              ) : (
                <button type="button" className="w1-adder w1-adder--closed" onClick={() => setNewColumn({ name: "", kind: "doing", error: null })}>
                  <Icon name="plus" size={14} /> Add column
                </button>
              )}
            </section>
          ) : null}
        </div>
      </CardMembers.Provider>
      {asking ? (
        <Modal width={440} header={`Blocked: “${asking.item.task.title}”`} onClose={() => setAsking(null)}>
          <BlockedForm
            plain
            saveLabel="Mark blocked"
            onSave={async (need) => {
              if (await onMove(asking.item, asking.column, need)) setAsking(null);
            }}
            onCancel={() => setAsking(null)}
          />
        </Modal>
      ) : null}
    </div>
  );
}
