import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import type { Member } from "../api/types";
import { firstName } from "../lib/format";
import { Avatar, Icon, PresenceDot, TextInput, useEscapeLayer } from "../ui";
import { useWorkspace } from "../workspace/context";
import { JOB_CHIPS } from "./model";
import { agentReadiness } from "./pageRules";
import { runtimeName } from "../workspace/agentRules";
import { premadeAgents, type PremadeAgent, type PremadeId } from "./premade/premadeAgents";
import { useStatusReporters } from "./premade/hooks";

/* The agent page's header: who the agent is, and a menu to switch to another one. */

const TYPE_AHEAD_MS = 700;

interface SwitcherItem {
  kind: "agent" | "new" | "directory" | "premade";
  agent?: Member;
  label: string;
  job?: PremadeAgent;
  disabled?: boolean;
}

/** Mine without a job, mine with a job, and others', each only when not empty. */
function switcherGroups(agents: readonly Member[], meId: string, query: string) {
  const q = query.trim().toLowerCase();
  const match = (m: Member) =>
    !q || [m.displayName, m.handle, typeof m.agent?.purpose === "string" ? m.agent.purpose : ""].some((t) => t.toLowerCase().includes(q));
  const listed = agents.filter(match);
  return [
    { title: "Your agents", agents: listed.filter((m) => m.agent?.ownerMemberId === meId && !m.agent?.job) },
    { title: "Premade", agents: listed.filter((m) => m.agent?.ownerMemberId === meId && m.agent?.job) },
    { title: "Shared with you", agents: listed.filter((m) => m.agent?.ownerMemberId !== meId) },
  ].filter((g) => g.agents.length > 0);
}

export function AgentSwitcher({
  agent,
  agents,
  onPick,
  onNew,
  onNewPremade,
  onDirectory,
}: {
  agent: Member;
  agents: readonly Member[];
  onPick: (id: string) => void;
  onNew: () => void;
  onNewPremade?: (job: PremadeId) => void;
  onDirectory?: () => void;
}) {
  const ws = useWorkspace();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const readiness = agentReadiness(ws.agentGateway(agent.id), ws.agentRunning(agent.id));
  const owner = agent.agent?.ownerMemberId !== ws.me.id ? ws.member(agent.agent?.ownerMemberId) : undefined;
  const close = () => {
    setOpen(false);
    button.current?.focus();
  };
  return (
    <>
      <button ref={button} type="button" className="ag-who" title="Switch agent" aria-haspopup="dialog" aria-expanded={open} onClick={() => setOpen(!open)}>
        <Avatar kind="agent" name={agent.displayName} handle={agent.handle} memberId={agent.id} size={36} offline={Boolean(readiness.computer && !readiness.online)} working={readiness.busy} />
        <span className="sec-row__main">
          <span className="ag-who__name">{agent.displayName}</span>
          <span className="ag-who__line">
            <PresenceDot status={readiness.online ? "online" : "offline"} agent /> {readiness.word}
            {owner ? ` · ${firstName(owner.displayName)}'s` : ""}
          </span>
        </span>
        <Icon name="chevron-down" size={14} />
      </button>
      {open ? (
        <AgentSwitcherMenu
          anchor={button.current}
          current={agent}
          agents={agents}
          onClose={close}
          onPick={(id) => {
            close();
            onPick(id);
          }}
          onNew={() => {
            close();
            onNew();
          }}
          onDirectory={
            onDirectory
              ? () => {
                  close();
                  onDirectory();
                }
              : undefined
          }
          onNewPremade={
            onNewPremade
              ? (job) => {
                  close();
                  onNewPremade(job);
                }
              : undefined
          }
        />
      ) : null}
    </>
  );
}

function AgentSwitcherMenu({
  anchor,
  current,
  agents,
  onClose,
  onPick,
  onNew,
  onNewPremade,
  onDirectory,
}: {
  anchor: HTMLElement | null;
  current: Member;
  agents: readonly Member[];
  onClose: () => void;
  onPick: (id: string) => void;
  onNew: () => void;
  onNewPremade?: (job: PremadeId) => void;
  onDirectory?: () => void;
}) {
  const ws = useWorkspace();
  const menu = useRef<HTMLDivElement>(null);
  const search = agents.length > 6;
  const [query, setQuery] = useState("");
  const groups = useMemo(() => switcherGroups(agents, ws.me.id, query), [agents, ws.me.id, query]);
  const reporters = useStatusReporters(agents.some((a) => a.agent?.job === "status_reporter"));
  const items: SwitcherItem[] = [
    ...groups.flatMap((g) => g.agents.map((a) => ({ kind: "agent" as const, agent: a, label: a.displayName }))),
    { kind: "new", label: "New agent" },
    ...(onDirectory ? [{ kind: "directory" as const, label: "Agent directory" }] : []),
  ];
  // One stand-in per person: its link stays, switched off, once I have one.
  const haveStandIn = ws.agents.some((a) => a.agent?.job === "stand_in" && a.agent.ownerMemberId === ws.me.id && !a.removedAt);
  const premadeItems: SwitcherItem[] = onNewPremade
    ? premadeAgents.map((job) => ({ kind: "premade" as const, label: job.label, job, disabled: job.id === "stand_in" && haveStandIn }))
    : [];
  const actionCount = items.length - groups.reduce((n, g) => n + g.agents.length, 0);
  items.push(...premadeItems.filter((i) => !i.disabled));
  const [active, setActive] = useState(() => Math.max(0, items.findIndex((i) => i.agent?.id === current.id)));
  const typed = useRef({ text: "", at: 0 });
  const [place, setPlace] = useState<{ top: number; left: number; width: number } | null>(null);

  useLayoutEffect(() => {
    const rect = anchor?.getBoundingClientRect();
    if (rect) setPlace({ top: rect.bottom + 6, left: rect.left, width: Math.max(rect.width, 320) });
  }, [anchor]);
  useEffect(() => {
    if (!search) menu.current?.focus();
  }, [search]);
  useEffect(() => {
    const onDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (menu.current?.contains(target) || anchor?.contains(target)) return;
      onClose();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [anchor, onClose]);
  useEscapeLayer(true, onClose);
  useEffect(() => {
    menu.current?.querySelector(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  const run = (item: SwitcherItem | undefined) => {
    if (!item) return;
    if (item.kind === "agent") onPick(item.agent!.id);
    else if (item.kind === "new") onNew();
    else if (item.kind === "premade") {
      if (!item.disabled) onNewPremade?.(item.job!.id);
    } else onDirectory?.();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((n) => (n + step + items.length) % items.length);
    } else if (event.key === "Enter") {
      event.preventDefault();
      run(items[active]);
    } else if (!search && event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) {
      const now = Date.now();
      typed.current = { text: now - typed.current.at < TYPE_AHEAD_MS ? typed.current.text + event.key.toLowerCase() : event.key.toLowerCase(), at: now };
      const found = items.findIndex((i) => i.kind === "agent" && i.label.toLowerCase().startsWith(typed.current.text));
      if (found >= 0) setActive(found);
    }
  };

  const lineOf = (m: Member) => {
    const r = agentReadiness(ws.agentGateway(m.id), ws.agentRunning(m.id));
    const computer = r.computer?.name;
    const parts: string[] = [];
    if (m.agent?.ownerMemberId !== ws.me.id) parts.push(`${firstName(ws.member(m.agent?.ownerMemberId)?.displayName ?? "")}'s`, runtimeName(m.agent?.runtime, m.agent?.acp));
    else if (m.agent?.job === "status_reporter") parts.push("Answers teammates", ...(computer ? [computer] : []));
    else if (m.agent?.job === "stand_in") parts.push("Only you see it", ...(computer ? [computer] : []));
    else parts.push(runtimeName(m.agent?.runtime, m.agent?.acp), ...(computer ? [computer] : []));
    parts.push(m.agent?.job === "status_reporter" && reporters.get(m.id)?.enabled === false ? "Switched off" : r.word);
    return { line: parts.join(" · "), dot: r.busy ? "working" : r.online ? "ready" : "off" };
  };

  let index = 0;
  return createPortal(
    <div
      ref={menu}
      className="ag-switcher"
      role="dialog"
      aria-label="Switch agent"
      tabIndex={-1}
      style={place ? { top: place.top, left: place.left, width: place.width } : undefined}
      onKeyDown={onKeyDown}
    >
      {search ? (
        <TextInput
          autoFocus
          aria-label="Find an agent"
          placeholder="Find an agent"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setActive(0);
          }}
        />
      ) : null}
      <div role="listbox" aria-label="Agents">
        {groups.map((g) => (
          <div key={g.title} role="group" aria-label={g.title}>
            <p className="ag-switcher__group">{g.title}</p>
            {g.agents.map((m) => {
              const at = index++;
              const { line, dot } = lineOf(m);
              return (
                <div
                  key={m.id}
                  id={`ag-switch-${m.id}`}
                  role="option"
                  aria-selected={at === active}
                  data-index={at}
                  title={typeof m.agent?.purpose === "string" ? m.agent.purpose : undefined}
                  className={`ag-switcher__row${at === active ? " ag-switcher__row--active" : ""}`}
                  onMouseEnter={() => setActive(at)}
                  onClick={() => onPick(m.id)}
                >
                  <Avatar kind="agent" name={m.displayName} handle={m.handle} memberId={m.id} size={28} working={dot === "working"} offline={dot === "off"} />
                  <span className="sec-row__main">
                    <span className="sec-row__title">
                      {m.displayName}
                      {m.agent?.job && JOB_CHIPS[m.agent.job] ? <span className="st-chip">{JOB_CHIPS[m.agent.job]}</span> : null}
                    </span>
                    <span className="ag-switcher__line">{line}</span>
                  </span>
                  {m.id === current.id ? <Icon name="check" size={14} /> : null}
                </div>
              );
            })}
          </div>
        ))}
        {groups.length === 0 ? <p className="ag-hint">No agents match “{query.trim()}”.</p> : null}
      </div>
      <div className="ag-switcher__foot">
        {items.slice(items.length - actionCount - premadeItems.filter((i) => !i.disabled).length, items.length - premadeItems.filter((i) => !i.disabled).length).map((item) => {
          const at = items.indexOf(item);
          return (
            <div
              key={item.kind}
              role="option"
              aria-selected={at === active}
              data-index={at}
              className={`ag-switcher__row${at === active ? " ag-switcher__row--active" : ""}`}
              onMouseEnter={() => setActive(at)}
              onClick={() => run(item)}
            >
              <Icon name={item.kind === "new" ? "plus" : "book-open"} size={14} /> {item.label}
            </div>
          );
        })}
        {premadeItems.length > 0 ? <p className="ag-switcher__group">Premade</p> : null}
        {premadeItems.map((item) => {
          const at = items.indexOf(item);
          return (
            <div
              key={item.job!.id}
              role="option"
              aria-selected={at >= 0 && at === active}
              aria-disabled={item.disabled || undefined}
              data-index={at >= 0 ? at : undefined}
              title={item.disabled ? "You already have a stand-in: there's one per person." : `Set up a ${item.label.toLowerCase()}`}
              className={`ag-switcher__row${at >= 0 && at === active ? " ag-switcher__row--active" : ""}${item.disabled ? " ag-switcher__row--off" : ""}`}
              onMouseEnter={() => at >= 0 && setActive(at)}
              onClick={() => run(item)}
            >
              <Icon name={item.job!.icon} size={14} /> {item.label}
            </div>
          );
        })}
      </div>
    </div>,
    document.body,
  );
}
