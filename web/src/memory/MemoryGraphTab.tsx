import { drag } from "d3-drag";
import { forceCollide, forceLink, forceManyBody, forceSimulation, forceX, forceY, type Simulation, type SimulationLinkDatum, type SimulationNodeDatum } from "d3-force";
import { select } from "d3-selection";
import "d3-transition";
import { zoom, zoomIdentity, type ZoomBehavior, type ZoomTransform } from "d3-zoom";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { pluralize } from "../lib/format";
import { Icon, IconButton } from "../ui";
import { useMemory } from "./MemoryContext";
import {
  GRAPH_LAYERS,
  LINK_FORCES,
  NODE_CHARGE,
  buildMemoryGraph,
  graphDomId,
  graphLayoutMemory,
  graphNeighbours,
  graphScale,
  halfSize,
  placeWidth,
  stepActive,
  type GraphData,
  type GraphNode,
  type LinkType,
} from "./graph";
import { EPISODE_ROLES, MEMORY_KINDS, episodeKindInfo, hiddenSummary, isExpired, kindInfo, memoryKind, memorySource, shortDate } from "./model";

interface SimNode extends SimulationNodeDatum {
  id: string;
  node: GraphNode;
}
type SimLink = SimulationLinkDatum<SimNode> & { type: LinkType };

const HEIGHT = 540;
const reducedMotion = () => Boolean(window.matchMedia?.("(prefers-reduced-motion: reduce)").matches);

export function MemoryGraphTab() {
  const { agent, all, live, episodes, people, place } = useMemory();
  const [query, setQuery] = useState("");
  const [layers, setLayers] = useState<Set<string>>(() => new Set(GRAPH_LAYERS.filter((l) => l.on).map((l) => l.id)));
  const [kinds, setKinds] = useState<Set<string>>(() => new Set(MEMORY_KINDS.map((k) => k.id)));
  const [selected, setSelected] = useState<string | null>(null);
  const now = useMemo(() => Date.now(), []);
  const data = useMemo(
    () => buildMemoryGraph({ memories: all, episodes: episodes ?? [], agentId: agent.id, people, kinds, layers, place: (id, where) => place(id, where), now }),
    [all, episodes, agent.id, people, kinds, layers, place, now],
  );
  const toggle = (set: Set<string>, id: string) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };
  const history = layers.has("history");
  const hint = window.matchMedia?.("(pointer: coarse)").matches
    ? "Drag to move things, pinch to zoom, tap to see what something connects to."
    : "Drag to move things · pinch or ⌘/Ctrl + scroll to zoom · arrow keys step through, Enter selects";
  return (
    <div className="qv-graph">
      <p className="qv-memory__lead">
        How {agent.displayName}'s memories connect: each one to the conversation it was learned in, the people it's about or who added it, and where it came from. Like
        the list, it shows only what you could read yourself.
      </p>
      <div className="qv-memory__toolbar">
        <div className="qv-memory__search">
          <Icon name="search" size={14} />
          <input aria-label="Find in the graph" placeholder="Find in the graph" value={query} onChange={(e) => setQuery(e.target.value)} />
          {query ? <IconButton icon="x" size="sm" label="Clear the search" onClick={() => setQuery("")} /> : null}
        </div>
      </div>
      <div className="qv-memory__chips" role="group" aria-label="Layers">
        {GRAPH_LAYERS.map((l) => (
          <button key={l.id} type="button" className="qv-memory__chip" aria-pressed={layers.has(l.id)} onClick={() => setLayers((s) => toggle(s, l.id))}>
            {l.label}
          </button>
        ))}
      </div>
      <div className="qv-memory__chips" role="group" aria-label="Kinds">
        {MEMORY_KINDS.map((k) => (
          <button key={k.id} type="button" className="qv-memory__chip" aria-pressed={kinds.has(k.id)} onClick={() => setKinds((s) => toggle(s, k.id))}>
            <Icon name={k.icon} size={13} /> {k.plural} <span>{live.filter((m) => memoryKind(m) === k.id && (history || !isExpired(m, now))).length}</span>
          </button>
        ))}
      </div>
      {data.nodes.length === 0 ? (
        <p className="qv-memory__empty">{live.length > 0 ? "Nothing to draw. Turn a kind or a layer back on." : "Nothing to draw yet."}</p>
      ) : (
        <div className="qv-graph__body">
          <MemoryGraphCanvas data={data} query={query} selected={selected} onSelect={setSelected} />
          <GraphSidePanel data={data} selected={selected} onSelect={setSelected} />
        </div>
      )}
      <p className="qv-memory__hint">
        Size: times recalled · Core (pinned) · Learned in · Names them · Took part, added it, or where · Replaced by. {hint}
      </p>
    </div>
  );
}

function initials(name: string) {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => [...w][0]!.toUpperCase())
    .join("");
}

interface CanvasProps {
  data: GraphData;
  query: string;
  selected: string | null;
  onSelect: (id: string | null) => void;
}

/** Measures its width first, so the layout runs once, for the size it's drawn at. */
export function MemoryGraphCanvas(props: CanvasProps) {
  const wrap = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const el = wrap.current;
    if (!el) return;
    setWidth(el.clientWidth || 580);
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setWidth(el.clientWidth || 580));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return (
    <div ref={wrap} className="qv-graph__wrap">
      {width !== null ? <CanvasBody {...props} width={width} /> : null}
    </div>
  );
}

function CanvasBody({ data, query, selected, onSelect, width }: CanvasProps & { width: number }) {
  const { agent, viewerId } = useMemory();
  const memory = graphLayoutMemory(agent.id);
  const svg = useRef<SVGSVGElement>(null);
  const viewport = useRef<SVGGElement>(null);
  const [hover, setHover] = useState<string | null>(null);
  const [active, setActive] = useState<string | null>(null);
  const [stepping, setStepping] = useState(false);
  const [near, setNear] = useState(false);
  const zoomRef = useRef<ZoomBehavior<SVGSVGElement, unknown> | null>(null);

  // The layout runs to rest before the first paint, then stays still until a drag.
  const sim = useMemo(() => {
    const remembered = memory.pos;
    const nodes: SimNode[] = data.nodes.map((n) => ({ id: n.id, node: n, ...(remembered.get(n.id) ?? {}) }));
    const byId = new Map(nodes.map((n) => [n.id, n]));
    for (let pass = 0; pass < 2; pass++) {
      for (const l of data.links) {
        const s = byId.get(l.source)!;
        const t = byId.get(l.target)!;
        if (s.x === undefined && t.x !== undefined) Object.assign(s, { x: t.x + 16, y: t.y! + 10 });
        else if (t.x === undefined && s.x !== undefined) Object.assign(t, { x: s.x + 16, y: s.y! + 10 });
      }
    }
    const links: SimLink[] = data.links.map((l) => ({ source: l.source, target: l.target, type: l.type }));
    const { c, a } = graphScale(width, HEIGHT);
    const anyRemembered = nodes.some((n) => remembered.has(n.id));
    const simulation: Simulation<SimNode, SimLink> = forceSimulation(nodes)
      .force(
        "link",
        forceLink<SimNode, SimLink>(links)
          .id((n) => n.id)
          .distance((l) => LINK_FORCES[l.type].distance * c)
          .strength((l) => LINK_FORCES[l.type].strength),
      )
      .force("charge", forceManyBody<SimNode>().strength((n) => NODE_CHARGE[n.node.type] * c * c))
      .force("collide", forceCollide<SimNode>((n) => (n.node.type === "ep" ? 20 : n.node.type === "person" ? 22 : halfSize(n.node).hh + 5)).iterations(2))
      .force("x", forceX(0).strength(0.11 / a))
      .force("y", forceY(0).strength(0.11))
      .stop();
    simulation.alpha(anyRemembered ? 0.5 : 1);
    const ticks = anyRemembered ? 160 : 320;
    for (let i = 0; i < ticks; i++) simulation.tick();
    for (const n of nodes) remembered.set(n.id, { x: n.x!, y: n.y! });
    return { simulation, nodes, links, byId };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data]);

  const fitTransform = () => {
    const w = width;
    let x0 = Infinity;
    let x1 = -Infinity;
    let y0 = Infinity;
    let y1 = -Infinity;
    for (const n of sim.nodes) {
      const { hw, hh } = halfSize(n.node);
      x0 = Math.min(x0, n.x! - hw);
      x1 = Math.max(x1, n.x! + hw);
      y0 = Math.min(y0, n.y! - hh);
      y1 = Math.max(y1, n.y! + hh + (n.node.type === "person" ? 24 : 0));
    }
    const k = Math.max(0.3, Math.min(1.4, (w - 32) / Math.max(1, x1 - x0), (HEIGHT - 56) / Math.max(1, y1 - y0)));
    return zoomIdentity.translate(w / 2 - k * ((x0 + x1) / 2), (HEIGHT - 22) / 2 - k * ((y0 + y1) / 2)).scale(k);
  };

  useEffect(() => {
    const el = svg.current;
    const g = viewport.current;
    if (!el || !g) return;
    const behaviour = zoom<SVGSVGElement, unknown>()
      .scaleExtent([0.3, 3])
      .filter((event: Event & { ctrlKey?: boolean; metaKey?: boolean; button?: number }) =>
        event.type === "wheel" ? Boolean(event.ctrlKey || event.metaKey) : event.type !== "dblclick" && !event.button,
      )
      .on("zoom", (event: { transform: ZoomTransform; sourceEvent: unknown }) => {
        g.setAttribute("transform", event.transform.toString());
        memory.transform = { x: event.transform.x, y: event.transform.y, k: event.transform.k };
        if (event.sourceEvent) memory.userZoomed = true;
        setNear(event.transform.k >= 1.3);
        setHover(null);
      });
    zoomRef.current = behaviour;
    const chosen = select(el);
    chosen.call(behaviour).on("dblclick.zoom", null);
    const t = memory.userZoomed && memory.transform ? zoomIdentity.translate(memory.transform.x, memory.transform.y).scale(memory.transform.k) : fitTransform();
    behaviour.transform(chosen, t);

    // Dragging moves a node and reheats the layout; ticks write straight to the DOM.
    const nodeEls = new Map<string, SVGGElement>();
    g.querySelectorAll<SVGGElement>("[data-node]").forEach((n) => nodeEls.set(n.dataset.node!, n));
    const lineEls = [...g.querySelectorAll<SVGLineElement>("[data-link]")];
    const draw = () => {
      for (const n of sim.nodes) nodeEls.get(n.id)?.setAttribute("transform", `translate(${n.x!.toFixed(1)},${n.y!.toFixed(1)})`);
      sim.links.forEach((l, i) => {
        const s = l.source as SimNode;
        const tt = l.target as SimNode;
        const line = lineEls[i];
        if (!line) return;
        line.setAttribute("x1", s.x!.toFixed(1));
        line.setAttribute("y1", s.y!.toFixed(1));
        line.setAttribute("x2", tt.x!.toFixed(1));
        line.setAttribute("y2", tt.y!.toFixed(1));
      });
    };
    const store = () => sim.nodes.forEach((n) => memory.pos.set(n.id, { x: n.x!, y: n.y! }));
    sim.simulation.on("tick", draw).on("end", store);
    const still = reducedMotion();
    const dragging = drag<SVGGElement, unknown>()
      .on("start", (event: { sourceEvent: Event }) => {
        setHover(null);
        const id = (event.sourceEvent.target as Element).closest<SVGGElement>("[data-node]")?.dataset.node;
        const n = id ? sim.byId.get(id) : undefined;
        if (!n) return;
        n.fx = n.x;
        n.fy = n.y;
        if (!still) sim.simulation.alphaTarget(0.2).restart();
      })
      .on("drag", function (this: SVGGElement, event: { x: number; y: number }) {
        const n = sim.byId.get(this.dataset.node!);
        if (!n) return;
        n.fx = event.x;
        n.fy = event.y;
        if (still) {
          n.x = event.x;
          n.y = event.y;
          draw();
        }
      })
      .on("end", function (this: SVGGElement) {
        const n = sim.byId.get(this.dataset.node!);
        sim.simulation.alphaTarget(0);
        if (n) {
          n.fx = null;
          n.fy = null;
        }
        store();
      });
    select(g)
      .selectAll<SVGGElement, unknown>("[data-node]")
      .call(dragging)
      .each(function (this: SVGGElement) {
        const n = sim.byId.get(this.dataset.node!);
        (this as unknown as { __data__: unknown }).__data__ = n;
      });
    return () => {
      sim.simulation.stop();
      sim.simulation.on("tick", null).on("end", null);
      chosen.on(".zoom", null);
      select(g).selectAll("[data-node]").on(".drag", null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sim]);

  // A size change refits on the next frame, unless the person zoomed.
  useEffect(() => {
    if (memory.userZoomed || !svg.current || !zoomRef.current) return;
    const frame = requestAnimationFrame(() => zoomRef.current && svg.current && zoomRef.current.transform(select(svg.current), fitTransform()));
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [width]);

  const zoomBy = (factor: number | null) => {
    if (!svg.current || !zoomRef.current) return;
    const target = select(svg.current);
    const ms = reducedMotion() ? 0 : factor === null ? 350 : 200;
    if (factor === null) {
      memory.userZoomed = false;
      zoomRef.current.transform(target.transition().duration(ms) as never, fitTransform());
    } else {
      memory.userZoomed = true;
      zoomRef.current.scaleBy(target.transition().duration(ms) as never, factor);
    }
  };

  const focus = hover ?? selected ?? (stepping ? active : null);
  const neighbours = new Set(focus ? [focus, ...graphNeighbours(data.links, focus).map((n) => n.id)] : []);
  const q = query.trim().toLowerCase();
  const matches = (n: GraphNode) => q !== "" && n.label.toLowerCase().includes(q);

  const onKeyDown = (event: KeyboardEvent) => {
    const next = stepActive(data.order, active, event.key);
    if (next) {
      event.preventDefault();
      setActive(next);
      setStepping(true);
      return;
    }
    if ((event.key === "Enter" || event.key === " ") && active) {
      event.preventDefault();
      onSelect(selected === active ? null : active);
    } else if (event.key === "Escape" && selected) {
      event.preventDefault();
      event.stopPropagation();
      onSelect(null);
    } else if (event.key === "+" || event.key === "=") zoomBy(1.3);
    else if (event.key === "-") zoomBy(1 / 1.3);
  };

  const counts = {
    mem: data.nodes.filter((n) => n.type === "mem").length,
    ep: data.nodes.filter((n) => n.type === "ep").length,
    person: data.nodes.filter((n) => n.type === "person").length,
    place: data.nodes.filter((n) => n.type === "place").length,
  };
  const name = `${agent.displayName}'s memory as a graph: ${pluralize(counts.mem, "memory", "memories")}, ${pluralize(counts.ep, "conversation")}, ${pluralize(counts.person, "person", "people")}, ${pluralize(counts.place, "place")}. Arrow keys step through it; Enter shows what something connects to.`;
  const canvasClass = ["qv-graph__canvas", focus ? "is-dim" : q ? "is-search" : "", near ? "is-near" : ""].filter(Boolean).join(" ");
  const shown = focus ? data.nodes.find((n) => n.id === focus) : null;

  return (
    <>
      <div className="qv-graph__tools">
        <IconButton icon="plus" size="sm" label="Zoom in" onClick={() => zoomBy(1.3)} />
        <IconButton icon="minus" size="sm" label="Zoom out" onClick={() => zoomBy(1 / 1.3)} />
        <IconButton icon="maximize-2" size="sm" label="Fit everything in view" onClick={() => zoomBy(null)} />
      </div>
      <svg
        ref={svg}
        className={canvasClass}
        width="100%"
        height={HEIGHT}
        role="listbox"
        tabIndex={0}
        aria-label={name}
        aria-activedescendant={stepping && active ? graphDomId(active) : undefined}
        onKeyDown={onKeyDown}
        onFocus={(e) => {
          if (e.target !== e.currentTarget) return;
          setActive((a) => a ?? selected ?? data.order[0] ?? null);
          setStepping(true);
        }}
        onBlur={() => {
          setStepping(false);
          setHover(null);
        }}
        onClick={(e) => {
          if (e.target === e.currentTarget) onSelect(null);
        }}
      >
        <g ref={viewport}>
          {sim.links.map((l, i) => {
            const s = l.source as SimNode;
            const t = l.target as SimNode;
            const hl = focus && neighbours.has(s.id) && neighbours.has(t.id) && (s.id === focus || t.id === focus);
            return <line key={i} data-link="" className={`mv-gl mv-gl--${l.type}${hl ? " is-hl" : ""}`} x1={s.x} y1={s.y} x2={t.x} y2={t.y} />;
          })}
          {sim.nodes.map((sn) => {
            const n = sn.node;
            const classes = ["mv-gn", `mv-gn--${n.type}`];
            if (n.priv) classes.push("mv-gn--priv");
            if (neighbours.has(n.id)) classes.push("is-hl");
            if (selected === n.id) classes.push("is-sel");
            if (stepping && active === n.id) classes.push("is-active");
            if (matches(n)) classes.push("is-match");
            return (
              <g
                key={n.id}
                id={graphDomId(n.id)}
                data-node={n.id}
                role="option"
                aria-selected={selected === n.id}
                aria-label={n.label}
                className={classes.join(" ")}
                transform={`translate(${sn.x!.toFixed(1)},${sn.y!.toFixed(1)})`}
                onMouseEnter={() => setHover(n.id)}
                onMouseLeave={() => setHover(null)}
                onClick={(e) => {
                  e.stopPropagation();
                  onSelect(selected === n.id ? null : n.id);
                }}
              >
                <GraphNodeShape node={n} viewerId={viewerId} />
              </g>
            );
          })}
        </g>
      </svg>
      {shown ? (
        <div className="qv-graph__tip" role="tooltip">
          <b>{shown.label.length > 120 ? `${shown.label.slice(0, 119)}…` : shown.label}</b>
          <span>{tipLine(shown, data)}</span>
        </div>
      ) : null}
    </>
  );
}

function tipLine(n: GraphNode, data: GraphData): string {
  const links = graphNeighbours(data.links, n.id).length;
  switch (n.type) {
    case "mem":
      return `${kindInfo(n.kind).label}${n.pinned ? " · core" : ""}${n.old ? " · expired" : ""}`;
    case "old":
      return "An older version. No run gets it.";
    case "place":
      return `${n.priv ? "Private · " : "Room · "}${pluralize(links, "connection")}`;
    default:
      return pluralize(links, "connection");
  }
}

function GraphNodeShape({ node, viewerId }: { node: GraphNode; viewerId: string }) {
  switch (node.type) {
    case "mem":
    case "old":
      return (
        <>
          {node.pinned ? <circle className="mv-gn__core" r={node.r + 3.5} /> : null}
          <circle className="mv-gn__ring" r={node.r + (node.pinned ? 7 : 4)} />
          <circle className={`mv-gn__dot mv-gn__dot--${node.kind ?? "fact"}${node.old || node.type === "old" ? " old" : ""}`} r={node.r} />
        </>
      );
    case "ep":
      return (
        <>
          <circle className="mv-gn__ring" r={19} />
          <rect className="mv-gn__ep" x={-13} y={-13} width={26} height={26} rx={8} />
          <text className="mv-gn__label" y={32} textAnchor="middle">
            {node.label.length > 26 ? `${node.label.slice(0, 25)}…` : node.label}
          </text>
        </>
      );
    case "person":
      return (
        <>
          <circle className="mv-gn__ring" r={17} />
          <circle className="mv-gn__person" r={13} />
          <text className="mv-gn__initials" textAnchor="middle" dy="0.35em">
            {initials(node.label)}
          </text>
          <text className="mv-gn__label" y={30} textAnchor="middle">
            {node.ref === viewerId ? "You" : node.label}
          </text>
        </>
      );
    default: {
      const w = placeWidth(node);
      return (
        <>
          <rect className="mv-gn__place" x={-w / 2} y={-11} width={w} height={22} rx={11} />
          <text className="mv-gn__label mv-gn__label--in" textAnchor="middle" dy="0.35em">
            {node.priv ? "🔒 " : ""}
            {node.label}
          </text>
        </>
      );
    }
  }
}

const CAPTIONS: Record<LinkType, (selected: GraphNode, other: GraphNode, agent: string) => string> = {
  replaced: (s) => (s.type === "old" ? "What replaced it" : "An older version"),
  learned: (_s, o) => (o.type === "old" ? "Learned here, since replaced" : o.type === "mem" ? "Learned here" : "Where it was learned"),
  saved: (_s, o, agent) => (o.type === "mem" ? `Saved here by ${agent}` : `Saved there by ${agent}`),
  added: (_s, o) => (o.type === "person" ? "Added it" : "Added by them"),
  about: (_s, o) => (o.type === "person" ? "It names them" : "Names them"),
  in: (_s, o) => (o.type === "place" ? "Where it happened" : "Happened here"),
  took: () => "Took part",
};

const GROUPS: [GraphNode["type"], string][] = [
  ["mem", "Memories"],
  ["old", "Older versions"],
  ["ep", "Conversations"],
  ["person", "People"],
  ["place", "Places"],
];

export function GraphSidePanel({ data, selected, onSelect }: { data: GraphData; selected: string | null; onSelect: (id: string | null) => void }) {
  const { agent, all, episodes, showMemory, openEpisode, numbers, ownerName, viewerId } = useMemory();
  const node = selected ? data.nodes.find((n) => n.id === selected) : undefined;
  const byId = new Map(data.nodes.map((n) => [n.id, n]));
  let body;
  if (!node) {
    const count = (t: string) => data.nodes.filter((n) => n.type === t).length;
    const hidden = hiddenSummary(numbers?.hidden, ownerName);
    const lonely = data.nodes.filter((n) => n.type === "mem" && graphNeighbours(data.links, n.id).length === 0).slice(0, 6);
    body = (
      <>
        <h3>What it connects</h3>
        <p>
          {pluralize(count("mem"), "memory", "memories")} · {pluralize(count("ep"), "conversation")} · {pluralize(count("person"), "person", "people")} ·{" "}
          {pluralize(count("place"), "place")}
        </p>
        {lonely.length > 0 ? (
          <>
            <h4>No source drawn</h4>
            <ul>
              {lonely.map((n) => {
                const m = all.find((x) => x.id === n.ref);
                const why = m && memorySource(m) === "migration" ? "Kept from before memory was kept per person" : m && memorySource(m) === "added" ? "Added, not tied to a conversation" : m && !m.learnedFrom && !m.roomId ? `Saved by ${agent.displayName}, not tied to a conversation` : "Its source isn't drawn";
                return (
                  <li key={n.id}>
                    <button type="button" className="qv-memory__link" onClick={() => onSelect(n.id)}>
                      {n.label.length > 96 ? `${n.label.slice(0, 95)}…` : n.label}
                    </button>{" "}
                    <span className="qv-memory__muted">{why}</span>
                  </li>
                );
              })}
            </ul>
          </>
        ) : null}
        {hidden.count > 0 ? (
          <p className="qv-memory__muted">
            {hidden.count === 1 ? "1 memory you can't see isn't drawn" : `${hidden.count} memories you can't see aren't drawn`}: {hidden.reasons.join(" or ")}.
          </p>
        ) : null}
        <p className="qv-memory__hint">Select anything to see what it connects to.</p>
      </>
    );
  } else {
    const near = graphNeighbours(data.links, node.id);
    const m = node.type === "mem" || node.type === "old" ? all.find((x) => x.id === node.ref) : undefined;
    const ep = node.type === "ep" ? episodes?.find((e) => e.id === node.ref) : undefined;
    body = (
      <>
        <div className="qv-graph__side-head">
          <b>
            {node.type === "mem"
              ? `${kindInfo(node.kind).label}${node.pinned ? " · core" : ""}`
              : node.type === "old"
                ? `Older version · ${kindInfo(node.kind).label}`
                : node.type === "ep"
                  ? episodeKindInfo(node.episodeKind).label
                  : node.type === "person"
                    ? node.ref === viewerId
                      ? "You"
                      : "Person"
                    : node.priv
                      ? "Private place"
                      : "Room"}
          </b>
          <IconButton icon="x" size="sm" label="Back to the overview" onClick={() => onSelect(null)} />
        </div>
        <p className="qv-memory__text">{node.type === "person" && node.ref === viewerId ? "You" : node.label}</p>
        {node.type === "old" && m ? (
          <p className="qv-memory__muted">
            Held {shortDate(m.createdAt)} to {m.supersededAt ? shortDate(m.supersededAt) : "—"}. No run gets it now.
          </p>
        ) : null}
        {ep ? <p className="qv-memory__muted">{ep.summary || "No summary yet, so nothing learned from it so far."}</p> : null}
        {node.type === "place" && node.priv ? (
          <p className="qv-memory__muted">What {agent.displayName} learned here reaches only people who can read it. You can, so you see it.</p>
        ) : null}
        {near.length === 0 ? (
          <p className="qv-memory__muted">
            {m && memorySource(m) === "migration"
              ? "It has no source to show: it was kept from before memory was kept per person. Check it in the list."
              : "Nothing drawn connects to it. Turn on Conversations, People or Places to see more."}
          </p>
        ) : (
          GROUPS.map(([type, title]) => {
            const list = near.filter((x) => byId.get(x.id)?.type === type);
            if (list.length === 0) return null;
            return (
              <section key={type}>
                <h4>
                  {title} · {list.length}
                </h4>
                <ul>
                  {list.map((x) => {
                    const other = byId.get(x.id)!;
                    let caption = CAPTIONS[x.type](node, other, agent.displayName);
                    if (x.type === "took" && ep && other.type === "person") {
                      const role = ep.people?.find((p) => p.memberId === other.ref)?.role;
                      const word = role ? EPISODE_ROLES[role]?.word : null;
                      if (word) caption = word.charAt(0).toUpperCase() + word.slice(1);
                    }
                    const label = other.type === "ep" ? `${episodeKindInfo(other.episodeKind).label} “${other.label}”` : other.label;
                    return (
                      <li key={x.id}>
                        <button type="button" className="qv-memory__link" onClick={() => onSelect(x.id)}>
                          {label.length > 96 ? `${label.slice(0, 95)}…` : label}
                        </button>{" "}
                        <span className="qv-memory__muted">{caption}</span>
                      </li>
                    );
                  })}
                </ul>
              </section>
            );
          })
        )}
        {node.type === "mem" ? (
          <button type="button" className="qv-memory__link" onClick={() => showMemory(node.ref)}>
            Show in the list
          </button>
        ) : null}
        {node.type === "ep" ? (
          <button type="button" className="qv-memory__link" onClick={() => openEpisode(node.ref)}>
            Open the {episodeKindInfo(node.episodeKind).label.toLowerCase()}
          </button>
        ) : null}
      </>
    );
  }
  return (
    <aside className="qv-graph__side" aria-live="polite" aria-label="What's selected">
      {body}
    </aside>
  );
}
