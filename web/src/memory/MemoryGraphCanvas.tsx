import { drag } from "d3-drag";
import { select } from "d3-selection";
import "d3-transition";
import { zoom, zoomIdentity, zoomTransform, type ZoomBehavior, type ZoomTransform } from "d3-zoom";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { pluralize } from "../lib/format";
import { IconButton } from "../ui";
import { GraphNodeShape } from "./GraphNodeShape";
import { footprint, graphDomId, graphLayoutMemory, graphNeighbours, graphTooltip, halfSize, outsideInnerArea, stepActive, tooltipPosition, type GraphData, type GraphNode } from "./graph";
import { FIRST_PAINT_MS, createLayout, runTicks, settleLayout, type SimNode } from "./graphLayout";
import { useMemory } from "./MemoryContext";
import "./memory.css";

const HEIGHT = 540;
const reducedMotion = () => Boolean(window.matchMedia?.("(prefers-reduced-motion: reduce)").matches);

interface CanvasProps {
  data: GraphData;
  query: string;
  selected: string | null;
  onSelect: (id: string | null) => void;
  /** A node chosen elsewhere (the side panel): panned into view when off to the side. */
  reveal?: { id: string } | null;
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

function CanvasBody({ data, query, selected, onSelect, reveal, width }: CanvasProps & { width: number }) {
  const { agent, viewerId, all, episodes, place } = useMemory();
  const memory = graphLayoutMemory(agent.id);
  const svg = useRef<SVGSVGElement>(null);
  const viewport = useRef<SVGGElement>(null);
  const tipEl = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<string | null>(null);
  const [active, setActive] = useState<string | null>(null);
  const [stepping, setStepping] = useState(false);
  const [near, setNear] = useState(false);
  const zoomRef = useRef<ZoomBehavior<SVGSVGElement, unknown> | null>(null);
  /** The pointer over the canvas, in the canvas's own pixels. */
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const tipFor = useRef<{ id: string; by: "pointer" | "key" } | null>(null);
  const quietZoom = useRef(false);
  const widthRef = useRef(width);
  widthRef.current = width;

  // Remembered positions are drawn at once and a fresh layout after a short start; the rest of
  // the ticks settle in short slices afterwards instead of holding up the first paint.
  const sim = useMemo(() => {
    const layout = createLayout(data, { width, height: HEIGHT }, memory.pos);
    if (!layout.remembered) runTicks(layout, Infinity, FIRST_PAINT_MS);
    return layout;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a new width fits the view again (below); it doesn't lay the graph out again
  }, [data]);

  const fitTransform = () => {
    const w = width;
    let x0 = Infinity;
    let x1 = -Infinity;
    let y0 = Infinity;
    let y1 = -Infinity;
    for (const n of sim.nodes) {
      const room = footprint(n.node);
      x0 = Math.min(x0, n.x! - room.left);
      x1 = Math.max(x1, n.x! + room.right);
      y0 = Math.min(y0, n.y! - room.top);
      y1 = Math.max(y1, n.y! + room.bottom);
    }
    const k = Math.max(0.3, Math.min(1.4, (w - 32) / Math.max(1, x1 - x0), (HEIGHT - 56) / Math.max(1, y1 - y0)));
    return zoomIdentity.translate(w / 2 - k * ((x0 + x1) / 2), (HEIGHT - 22) / 2 - k * ((y0 + y1) / 2)).scale(k);
  };

  /** Puts the tooltip beside the pointer, or beside the node reached by keyboard. */
  const placeTip = () => {
    const tip = tipEl.current;
    const el = svg.current;
    const target = tipFor.current;
    if (!tip || !el || !target) return;
    let anchor = target.by === "pointer" ? pointer.current : null;
    if (!anchor) {
      const n = sim.byId.get(target.id);
      if (!n) return;
      const t = zoomTransform(el);
      anchor = { x: t.applyX(n.x!) + halfSize(n.node).hw * t.k, y: t.applyY(n.y!) };
    }
    const at = tooltipPosition(anchor, { width: tip.offsetWidth, height: tip.offsetHeight }, { width, height: HEIGHT });
    tip.style.left = `${at.left}px`;
    tip.style.top = `${at.top}px`;
  };
  const placeTipRef = useRef(placeTip);
  placeTipRef.current = placeTip;

  const panTo = (id: string) => {
    const el = svg.current;
    const n = sim.byId.get(id);
    if (!el || !n || !zoomRef.current) return;
    const t = zoomTransform(el);
    if (!outsideInnerArea({ x: t.applyX(n.x!), y: t.applyY(n.y!) }, { width, height: HEIGHT })) return;
    const to = zoomIdentity.translate(width / 2 - t.k * n.x!, (HEIGHT - 22) / 2 - t.k * n.y!).scale(t.k);
    if (reducedMotion()) zoomRef.current.transform(select(el), to);
    else zoomRef.current.transform(select(el).transition().duration(350) as never, to);
  };

  useEffect(() => {
    const el = svg.current;
    const g = viewport.current;
    if (!el || !g) return;
    const behaviour = zoom<SVGSVGElement, unknown>()
      // Given, so a zoom never has to measure the canvas (a forced layout of every node).
      .extent(() => [
        [0, 0],
        [widthRef.current, HEIGHT],
      ])
      .scaleExtent([0.3, 3])
      .filter((event: Event & { ctrlKey?: boolean; metaKey?: boolean; button?: number }) =>
        event.type === "wheel" ? Boolean(event.ctrlKey || event.metaKey) : event.type !== "dblclick" && !event.button,
      )
      .on("zoom", (event: { transform: ZoomTransform; sourceEvent: unknown }) => {
        g.setAttribute("transform", event.transform.toString());
        memory.transform = { x: event.transform.x, y: event.transform.y, k: event.transform.k };
        if (event.sourceEvent) memory.userZoomed = true;
        setNear(event.transform.k >= 1.3);
        if (quietZoom.current) return;
        // A pointer's tooltip would be left behind; a keyboard one follows its node.
        if (tipFor.current?.by === "pointer") setHover(null);
        else placeTipRef.current();
      });
    zoomRef.current = behaviour;
    const chosen = select(el);
    chosen.call(behaviour).on("dblclick.zoom", null);
    const t = memory.userZoomed && memory.transform ? zoomIdentity.translate(memory.transform.x, memory.transform.y).scale(memory.transform.k) : fitTransform();
    behaviour.transform(chosen, t);

    // Ticks write straight to the DOM, outside React.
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
      if (tipFor.current?.by === "key") placeTipRef.current();
    };
    const store = () => sim.nodes.forEach((n) => memory.pos.set(n.id, { x: n.x!, y: n.y! }));
    const refit = () => {
      if (memory.userZoomed) return;
      quietZoom.current = true;
      behaviour.transform(chosen, fitTransform());
      quietZoom.current = false;
    };
    const still = reducedMotion();
    // With reduced motion the settling isn't shown: the graph moves once, when it's done.
    const stopSettling = settleLayout(
      sim,
      () => {
        if (still) return;
        draw();
        refit();
      },
      () => {
        draw();
        refit();
        store();
      },
    );
    sim.simulation.on("tick", draw).on("end", store);
    const dragging = drag<SVGGElement, unknown>()
      .on("start", (event: { sourceEvent: Event }) => {
        setHover(null);
        const id = (event.sourceEvent.target as Element).closest<SVGGElement>("[data-node]")?.dataset.node;
        const n = id ? sim.byId.get(id) : undefined;
        if (!n) return;
        n.fx = n.x;
        n.fy = n.y;
        if (still) return;
        // The simulation's own timer takes over from the settling.
        stopSettling();
        sim.left = 0;
        sim.simulation.alphaTarget(0.2).restart();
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
      stopSettling();
      sim.simulation.stop();
      sim.simulation.on("tick", null).on("end", null);
      store();
      chosen.on(".zoom", null);
      select(g).selectAll("[data-node]").on(".drag", null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the gestures are set up once per simulation
  }, [sim]);

  // A size change refits on the next frame, unless the person zoomed.
  useEffect(() => {
    if (memory.userZoomed || !svg.current || !zoomRef.current) return;
    const frame = requestAnimationFrame(() => zoomRef.current && svg.current && zoomRef.current.transform(select(svg.current), fitTransform()));
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new width fits the view again
  }, [width]);

  useEffect(() => {
    if (reveal) panTo(reveal.id);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new reveal pans
  }, [reveal]);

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
  const memoriesById = useMemo(() => new Map(all.map((m) => [m.id, m])), [all]);
  const matches = (n: GraphNode) => {
    if (q === "") return false;
    if (n.label.toLowerCase().includes(q)) return true;
    const from = n.type === "mem" ? memoriesById.get(n.ref)?.learnedFrom : undefined;
    return Boolean(from?.name.toLowerCase().includes(q));
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const next = stepActive(data.order, active, event.key);
    if (next) {
      event.preventDefault();
      setActive(next);
      setStepping(true);
      panTo(next);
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
  const tipId = hover ?? (stepping ? active : null);
  tipFor.current = tipId ? { id: tipId, by: hover ? "pointer" : "key" } : null;
  const tipNode = tipId ? sim.byId.get(tipId)?.node : undefined;
  const tip = tipNode
    ? graphTooltip(tipNode, data.links, {
        memory: tipNode.type === "mem" || tipNode.type === "old" ? memoriesById.get(tipNode.ref) : undefined,
        episode: tipNode.type === "ep" ? episodes?.find((e) => e.id === tipNode.ref) : undefined,
        place,
        now: Date.now(),
      })
    : null;

  useLayoutEffect(() => placeTip());

  const trackPointer = (event: React.MouseEvent) => {
    const box = svg.current?.getBoundingClientRect();
    if (!box) return;
    pointer.current = { x: event.clientX - box.left, y: event.clientY - box.top };
    if (tipFor.current?.by === "pointer") placeTip();
  };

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
        onMouseMove={trackPointer}
        onMouseLeave={() => setHover(null)}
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
                onMouseEnter={(e) => {
                  trackPointer(e);
                  setHover(n.id);
                }}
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
      {tip ? (
        <div ref={tipEl} className="qv-graph__tip" role="tooltip">
          <b>{tip.title.length > 120 ? `${tip.title.slice(0, 119)}…` : tip.title}</b>
          <span>{tip.line}</span>
        </div>
      ) : null}
    </>
  );
}
