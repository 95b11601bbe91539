import { forceLink, forceManyBody, forceSimulation, forceX, forceY, type Simulation, type SimulationLinkDatum, type SimulationNodeDatum } from "d3-force";
import { LINK_FORCES, NODE_CHARGE, footprint, graphScale, type GraphData, type GraphNode, type LinkType } from "./graph";

/* The graph's force layout: a few ticks before the first paint, the rest settled over frames. */

export interface SimNode extends SimulationNodeDatum {
  id: string;
  node: GraphNode;
}
type SimLink = SimulationLinkDatum<SimNode> & { type: LinkType };

export interface GraphLayout {
  simulation: Simulation<SimNode, SimLink>;
  nodes: SimNode[];
  links: SimLink[];
  byId: Map<string, SimNode>;
  /** Ticks still to run before the layout is at rest. */
  left: number;
  /** It starts from positions remembered from an earlier layout. */
  remembered: boolean;
}

/** Ticks a layout runs in all: fewer when it starts from remembered positions. */
export const LAYOUT_TICKS = { fresh: 320, remembered: 160 } as const;
/** How long a fresh layout may run before the first paint (a remembered one is drawn at once). */
export const FIRST_PAINT_MS = 30;
/** Each slice of settling ticks this long, then lets input and painting in. */
const SLICE_MS = 12;
/** While it settles the graph is redrawn this often, not after every slice. */
const DRAW_EVERY_MS = 100;

export function createLayout(
  data: GraphData,
  size: { width: number; height: number },
  remembered: ReadonlyMap<string, { x: number; y: number }>,
): GraphLayout {
  const nodes: SimNode[] = data.nodes.map((n) => ({ id: n.id, node: n, ...(remembered.get(n.id) ?? {}) }));
  const byId = new Map(nodes.map((n) => [n.id, n]));
  // A new node starts beside a neighbour that already has a place.
  for (let pass = 0; pass < 2; pass++) {
    for (const l of data.links) {
      const s = byId.get(l.source)!;
      const t = byId.get(l.target)!;
      if (s.x === undefined && t.x !== undefined) Object.assign(s, { x: t.x + 16, y: t.y! + 10 });
      else if (t.x === undefined && s.x !== undefined) Object.assign(t, { x: s.x + 16, y: s.y! + 10 });
    }
  }
  const links: SimLink[] = data.links.map((l) => ({ source: l.source, target: l.target, type: l.type }));
  const { c, a } = graphScale(size.width, size.height);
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
    .force("room", forceRoom(nodes))
    .force("x", forceX(0).strength(0.11 / a))
    .force("y", forceY(0).strength(0.11))
    .stop();
  simulation.alpha(anyRemembered ? 0.5 : 1);
  return { simulation, nodes, links, byId, left: anyRemembered ? LAYOUT_TICKS.remembered : LAYOUT_TICKS.fresh, remembered: anyRemembered };
}

/** Space kept between two nodes' room. */
const ROOM_GAP = 2;
/** Passes that move overlapping nodes straight apart once the forces are done. */
const LAST_PASSES = 300;

/**
 * One pass keeping every node out of every other's room, a name written under a node included:
 * two that overlap are pushed apart along the axis where they overlap least, each by half of it,
 * through their speed while the layout moves or straight away once it is done. Nodes are swept in
 * order of their left edge, so only those side by side are compared. Answers whether any overlapped.
 */
function separate(nodes: SimNode[], boxes: ReturnType<typeof footprint>[], order: number[], moving: boolean): boolean {
  const x = (i: number) => nodes[i]!.x! + (moving ? nodes[i]!.vx! : 0);
  const y = (i: number) => nodes[i]!.y! + (moving ? nodes[i]!.vy! : 0);
  const share = moving ? 1 : 0.7;
  const move = (n: SimNode, axis: "x" | "y", by: number) => {
    if (moving) n[axis === "x" ? "vx" : "vy"]! += by;
    else n[axis]! += by;
  };
  order.sort((a, b) => x(a) - boxes[a]!.left - (x(b) - boxes[b]!.left));
  let any = false;
  for (let p = 0; p < order.length; p++) {
    const i = order[p]!;
    const a = boxes[i]!;
    for (let q = p + 1; q < order.length; q++) {
      const j = order[q]!;
      const b = boxes[j]!;
      const ax = x(i);
      const bx = x(j);
      if (bx - b.left >= ax + a.right + ROOM_GAP) break;
      const ay = y(i);
      const by = y(j);
      const overlapX = Math.min(ax + a.right, bx + b.right) - Math.max(ax - a.left, bx - b.left) + ROOM_GAP;
      const overlapY = Math.min(ay + a.bottom, by + b.bottom) - Math.max(ay - a.top, by - b.top) + ROOM_GAP;
      if (overlapX <= 0 || overlapY <= 0) continue;
      any = true;
      // Apart by the boxes' middles, which for a named node lie below its centre.
      if (overlapX < overlapY) {
        const push = (overlapX * share) * (ax + (a.right - a.left) / 2 <= bx + (b.right - b.left) / 2 ? 1 : -1);
        move(nodes[i]!, "x", -push);
        move(nodes[j]!, "x", push);
      } else {
        const push = (overlapY * share) * (ay + (a.bottom - a.top) / 2 <= by + (b.bottom - b.top) / 2 ? 1 : -1);
        move(nodes[i]!, "y", -push);
        move(nodes[j]!, "y", push);
      }
    }
  }
  return any;
}

/** The force keeping nodes out of each other's room while the layout moves. */
function forceRoom(nodes: SimNode[]) {
  const boxes = nodes.map((n) => footprint(n.node));
  const order = nodes.map((_, i) => i);
  return () => {
    separate(nodes, boxes, order, true);
    separate(nodes, boxes, order, true);
  };
}

/** Once the forces are done, moves what still overlaps straight apart. */
function settleRoom(nodes: SimNode[]): void {
  const boxes = nodes.map((n) => footprint(n.node));
  const order = nodes.map((_, i) => i);
  for (let pass = 0; pass < LAST_PASSES && separate(nodes, boxes, order, false); pass++);
}

/** Runs up to `max` ticks, stopping early once `budgetMs` has passed (at least one tick). */
export function runTicks(layout: GraphLayout, max: number, budgetMs: number, clock: () => number = () => performance.now()): number {
  const until = clock() + budgetMs;
  let ran = 0;
  while (layout.left > 0 && ran < max) {
    layout.simulation.tick();
    layout.left--;
    ran++;
    if (layout.left === 0) settleRoom(layout.nodes);
    if (clock() >= until) break;
  }
  return ran;
}

export interface Slices {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

const timerSlices: Slices = {
  request: (callback) => window.setTimeout(callback, 0),
  cancel: (handle) => window.clearTimeout(handle),
};

/**
 * Runs the layout's remaining ticks in short slices, calling `onDraw` every so often while it
 * moves and `onDone` once it is at rest. The returned function stops it where it is.
 */
export function settleLayout(
  layout: GraphLayout,
  onDraw: () => void,
  onDone: () => void,
  slices: Slices = timerSlices,
  clock: () => number = () => performance.now(),
): () => void {
  let handle: number | null = null;
  let drawn = clock();
  const step = () => {
    handle = null;
    runTicks(layout, Infinity, SLICE_MS, clock);
    if (layout.left <= 0) {
      onDone();
      return;
    }
    if (clock() - drawn >= DRAW_EVERY_MS) {
      onDraw();
      drawn = clock();
    }
    handle = slices.request(step);
  };
  if (layout.left > 0) handle = slices.request(step);
  else onDone();
  return () => {
    if (handle !== null) slices.cancel(handle);
    handle = null;
  };
}
