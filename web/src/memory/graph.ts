import { pluralize } from "../lib/format";
import { episodeKindInfo, episodeTitle, isExpired, kindInfo, memoryKind, memorySource, peopleNamedIn, shortDate, supersedeChains, timeSpan, type AgentMemory, type Episode } from "./model";
import type { Place } from "./MemoryContext";

/* The memory graph's data: nodes and links from memories, episodes, people and places. */

export type NodeType = "mem" | "old" | "ep" | "person" | "place";
export type LinkType = "learned" | "saved" | "added" | "about" | "replaced" | "in" | "took";

export interface GraphNode {
  id: string;
  type: NodeType;
  label: string;
  r: number;
  kind?: string;
  pinned?: boolean;
  old?: boolean;
  episodeKind?: string;
  priv?: boolean;
  w?: number;
  /** The memory, episode, member or conversation it stands for. */
  ref: string;
}

export interface GraphLink {
  source: string;
  target: string;
  type: LinkType;
}

export interface GraphData {
  nodes: GraphNode[];
  links: GraphLink[];
  order: string[];
}

export const LINK_FORCES: Record<LinkType, { distance: number; strength: number }> = {
  learned: { distance: 36, strength: 0.9 },
  saved: { distance: 46, strength: 0.7 },
  added: { distance: 66, strength: 0.08 },
  about: { distance: 60, strength: 0.22 },
  replaced: { distance: 22, strength: 1 },
  in: { distance: 52, strength: 0.55 },
  took: { distance: 70, strength: 0.1 },
};

export const NODE_CHARGE: Record<NodeType, number> = { mem: -50, old: -24, ep: -140, person: -200, place: -160 };

export const GRAPH_LAYERS = [
  { id: "eps", label: "Conversations", on: true },
  { id: "people", label: "People", on: true },
  { id: "places", label: "Places", on: true },
  { id: "history", label: "Replaced and expired", on: false },
] as const;

export function memoryNodeRadius(recallCount: number | undefined): number {
  return 5 + Math.min(9, 1.4 * Math.sqrt(Math.max(0, recallCount ?? 0)));
}

export interface GraphInputs {
  memories: readonly AgentMemory[];
  episodes: readonly Episode[];
  agentId: string;
  people: readonly { id: string; name: string }[];
  kinds: ReadonlySet<string>;
  layers: ReadonlySet<string>;
  place: (roomId: string, where?: string) => Place;
  now: number;
}

const TYPE_ORDER: NodeType[] = ["mem", "old", "ep", "person", "place"];

export function buildMemoryGraph({ memories, episodes, agentId, people, kinds, layers, place, now }: GraphInputs): GraphData {
  const nodes: GraphNode[] = [];
  const byId = new Map<string, GraphNode>();
  const links: GraphLink[] = [];
  const linked = new Set<string>();
  const add = (node: GraphNode) => {
    const had = byId.get(node.id);
    if (had) return had;
    nodes.push(node);
    byId.set(node.id, node);
    return node;
  };
  const link = (source: string | null, target: string | null, type: LinkType) => {
    if (!source || !target || source === target) return;
    const key = source < target ? `${source}|${target}` : `${target}|${source}`;
    if (linked.has(key)) return;
    linked.add(key);
    links.push({ source, target, type });
  };
  const personNode = (id: string | null | undefined): string | null => {
    if (!layers.has("people") || !id || id === agentId) return null;
    const p = people.find((x) => x.id === id);
    if (!p) return null;
    return add({ id: `p:${id}`, type: "person", label: p.name, r: 13, ref: id }).id;
  };
  const placeNode = (roomId: string | null | undefined, where?: string): string | null => {
    if (!layers.has("places") || !roomId) return null;
    const pl = place(roomId, where);
    return add({ id: `pl:${roomId}`, type: "place", label: pl.label, r: 11, priv: pl.priv, ref: roomId }).id;
  };
  const episodeNode = (e: { id: string; name: string; kind?: string }): string | null => {
    if (!layers.has("eps")) return null;
    return add({ id: `e:${e.id}`, type: "ep", label: episodeTitle(e.name), r: 15, episodeKind: e.kind || "thread", ref: e.id }).id;
  };
  const sourceLinks = (m: AgentMemory, nodeId: string) => {
    const learned = memorySource(m) === "learned";
    if (m.learnedFrom) {
      const ep = episodeNode({ ...m.learnedFrom, kind: episodes.find((e) => e.id === m.learnedFrom!.id)?.kind ?? m.learnedFrom.kind });
      link(nodeId, ep ?? placeNode(m.learnedFrom.roomId, m.learnedFrom.where), learned ? "learned" : "saved");
    } else if (m.roomId) link(nodeId, placeNode(m.roomId), "saved");
  };

  const { live, replaced } = supersedeChains(memories);
  const history = layers.has("history");
  const shown = live
    .filter((m) => kinds.has(memoryKind(m)) && (history || !isExpired(m, now)))
    .sort((a, b) => (b.recallCount ?? 0) - (a.recallCount ?? 0));
  for (const m of shown) {
    const id = add({ id: `m:${m.id}`, type: "mem", label: m.content, r: memoryNodeRadius(m.recallCount), kind: memoryKind(m), pinned: Boolean(m.pinned), old: isExpired(m, now), ref: m.id }).id;
    if (memorySource(m) === "added") link(id, personNode(m.addedBy), "added");
    for (const p of peopleNamedIn(m.content, people)) link(id, personNode(p), "about");
    sourceLinks(m, id);
    if (history) {
      for (const o of replaced.get(m.id) ?? []) {
        const oid = add({ id: `o:${o.id}`, type: "old", label: o.content, r: 5, kind: memoryKind(o), old: true, ref: o.id }).id;
        link(oid, id, "replaced");
        sourceLinks(o, oid);
      }
    }
  }
  if (layers.has("eps")) {
    for (const e of episodes) {
      const id = episodeNode(e)!;
      link(id, placeNode(e.roomId, e.where), "in");
      for (const p of e.people ?? []) link(id, personNode(p.memberId), "took");
    }
  }
  const order = TYPE_ORDER.flatMap((t) => nodes.filter((n) => n.type === t).map((n) => n.id));
  return { nodes, links, order };
}

export function graphNeighbours(links: readonly GraphLink[], id: string): { id: string; type: LinkType }[] {
  const out: { id: string; type: LinkType }[] = [];
  for (const l of links) {
    if (l.source === id) out.push({ id: l.target, type: l.type });
    else if (l.target === id) out.push({ id: l.source, type: l.type });
  }
  return out;
}

/** The force scale and aspect for a canvas of this size (580 × 540 when unknown). */
export function graphScale(width: number | null | undefined, height: number | null | undefined): { c: number; a: number } {
  const w = width || 580;
  const h = height || 540;
  const c = Math.min(1.9, Math.max(0.75, Math.sqrt((w * h) / 313200)));
  const a = Math.min(2.6, Math.max(0.6, w / h));
  return { c, a };
}

export function placeWidth(node: Pick<GraphNode, "label" | "priv" | "w">): number {
  return node.w ?? Math.round(node.label.length * 6.3 + (node.priv ? 36 : 24));
}

/** What a conversation's tile says under it: its title, cut to fit. */
export function episodeLabel(label: string): string {
  return label.length > 26 ? `${label.slice(0, 25)}…` : label;
}

/** How far under its centre a node's name is written (its baseline), for the shapes named below them. */
export const LABEL_BASELINE = { ep: 32, person: 30 } as const;
const LABEL_DESCENT = 3;
/** The label font's widest average letter, in pixels: a name measured this way is never wider. */
const LABEL_LETTER = 6;

/**
 * The room a node takes, name included, as distances from its centre: a conversation's or a
 * person's name is written below it, and nothing else may be drawn there.
 */
export function footprint(node: GraphNode): { left: number; right: number; top: number; bottom: number } {
  switch (node.type) {
    case "ep":
    case "person": {
      const ring = node.type === "ep" ? 19 : 17;
      const text = node.type === "ep" ? episodeLabel(node.label) : node.label;
      const half = Math.max(ring, ([...text].length * LABEL_LETTER) / 2 + 2);
      return { left: half, right: half, top: ring, bottom: LABEL_BASELINE[node.type] + LABEL_DESCENT };
    }
    case "place": {
      const w = placeWidth(node);
      return { left: w / 2, right: w / 2, top: 11, bottom: 11 };
    }
    default: {
      const half = node.r + (node.pinned ? 7 : 4);
      return { left: half, right: half, top: half, bottom: half };
    }
  }
}

export function halfSize(node: GraphNode): { hw: number; hh: number } {
  switch (node.type) {
    case "ep":
      return { hw: 16, hh: 15 };
    case "person":
      return { hw: 42, hh: 13 };
    case "place": {
      const w = placeWidth(node);
      return { hw: w / 2, hh: Math.min(48, w / 2) };
    }
    default:
      return { hw: node.r, hh: node.r };
  }
}

/** The next active node for a key, in `order`; null when the key doesn't step. */
export function stepActive(order: readonly string[], active: string | null, key: string): string | null {
  if (order.length === 0) return null;
  const at = active ? order.indexOf(active) : -1;
  switch (key) {
    case "ArrowRight":
    case "ArrowDown":
      return order[(at + 1) % order.length]!;
    case "ArrowLeft":
    case "ArrowUp":
      return order[at <= 0 ? order.length - 1 : at - 1]!;
    case "Home":
      return order[0]!;
    case "End":
      return order[order.length - 1]!;
    default:
      return null;
  }
}

/** A node id as a DOM id. */
export const graphDomId = (id: string) => `mv-gn-${id.replace(/[^A-Za-z0-9-]/g, "_")}`;

export interface LayoutMemory {
  pos: Map<string, { x: number; y: number }>;
  transform: { x: number; y: number; k: number } | null;
  userZoomed: boolean;
}

const layouts = new Map<string, LayoutMemory>();

/** What the graph remembers of an agent's layout for the page's lifetime. */
export function graphLayoutMemory(agentId: string): LayoutMemory {
  let m = layouts.get(agentId);
  if (!m) {
    m = { pos: new Map(), transform: null, userZoomed: false };
    layouts.set(agentId, m);
  }
  return m;
}

// Tooltip and panning

const TIP_OFFSET = 14;
const TIP_EDGE = 8;

/**
 * Where the tooltip's top-left corner goes for an anchor (the pointer, or a node's right edge):
 * below and right of it, or on the other side where it would cross the canvas edge.
 */
export function tooltipPosition(
  anchor: { x: number; y: number },
  tip: { width: number; height: number },
  canvas: { width: number; height: number },
): { left: number; top: number } {
  let left = anchor.x + TIP_OFFSET;
  if (left + tip.width > canvas.width - TIP_EDGE) left = anchor.x - TIP_OFFSET - tip.width;
  let top = anchor.y + TIP_OFFSET;
  if (top + tip.height > canvas.height - TIP_EDGE) top = anchor.y - TIP_OFFSET - tip.height;
  return { left: Math.max(0, left), top: Math.max(0, top) };
}

/** Whether a point on screen lies outside the canvas's inner area, so the view should pan to it. */
export function outsideInnerArea(point: { x: number; y: number }, canvas: { width: number; height: number }): boolean {
  return point.x < 40 || point.y < 40 || point.x > canvas.width - 60 || point.y > canvas.height - 50;
}

export interface TipSources {
  memory?: AgentMemory;
  episode?: Episode;
  place?: (roomId: string | null | undefined, where?: string) => { label: string };
  now: number;
}

/** The tooltip's title and small line for a node. */
export function graphTooltip(node: GraphNode, links: readonly GraphLink[], { memory, episode, place, now }: TipSources): { title: string; line: string } {
  const connections = () => pluralize(graphNeighbours(links, node.id).length, "connection");
  switch (node.type) {
    case "mem": {
      const recalls = memory?.recallCount ?? 0;
      const recalled = recalls > 0 ? `recalled ${pluralize(recalls, "time")}` : "not recalled yet";
      return { title: node.label, line: `${kindInfo(node.kind).label}${node.pinned ? " · core" : ""} · ${recalled}${node.old ? " · expired" : ""}` };
    }
    case "old":
      return { title: node.label, line: `Replaced ${memory?.supersededAt ? shortDate(memory.supersededAt, now) : "earlier"}. No run gets it.` };
    case "ep":
      return {
        title: `${episodeKindInfo(node.episodeKind).label} “${node.label}”`,
        line: episode && place ? `${place(episode.roomId, episode.where).label} · ${timeSpan(episode.startedAt, episode.lastActivityAt, now)}` : connections(),
      };
    case "person":
      return { title: node.label, line: connections() };
    default:
      return { title: node.label, line: `${node.priv ? "Private · " : "Room · "}${connections()}` };
  }
}

// The side panel's overview

export interface GraphOverview {
  counts: Record<"mem" | "ep" | "person" | "place", number>;
  /** The episode with the most memories linked to it. */
  learnedMost: { id: string; memories: number } | null;
  /** The person, besides the viewer, with the most links. */
  mostConnected: { id: string; links: number } | null;
  /** Memory nodes whose source place is private. */
  fromPrivate: number;
  /** Memory nodes without any link. */
  unlinked: string[];
}

export function graphOverview(
  data: GraphData,
  { memories, viewerId, place }: { memories: ReadonlyMap<string, AgentMemory>; viewerId: string; place: (roomId: string | null | undefined, where?: string) => { priv: boolean } },
): GraphOverview {
  const byId = new Map(data.nodes.map((n) => [n.id, n]));
  const degree = new Map<string, number>();
  const memoryLinks = new Map<string, number>();
  for (const l of data.links) {
    for (const [end, other] of [
      [l.source, l.target],
      [l.target, l.source],
    ] as const) {
      degree.set(end, (degree.get(end) ?? 0) + 1);
      if (byId.get(other)?.type === "mem") memoryLinks.set(end, (memoryLinks.get(end) ?? 0) + 1);
    }
  }
  const counts = { mem: 0, ep: 0, person: 0, place: 0 };
  let learnedMost: GraphOverview["learnedMost"] = null;
  let mostConnected: GraphOverview["mostConnected"] = null;
  let fromPrivate = 0;
  const unlinked: string[] = [];
  for (const n of data.nodes) {
    if (n.type !== "old") counts[n.type]++;
    if (n.type === "ep") {
      const count = memoryLinks.get(n.id) ?? 0;
      if (count > 0 && (!learnedMost || count > learnedMost.memories)) learnedMost = { id: n.id, memories: count };
    } else if (n.type === "person" && n.ref !== viewerId) {
      const count = degree.get(n.id) ?? 0;
      if (count > 0 && (!mostConnected || count > mostConnected.links)) mostConnected = { id: n.id, links: count };
    } else if (n.type === "mem") {
      const m = memories.get(n.ref);
      const roomId = m?.learnedFrom?.roomId ?? m?.roomId;
      if (roomId && place(roomId, m?.learnedFrom?.where).priv) fromPrivate++;
      if (!degree.has(n.id)) unlinked.push(n.id);
    }
  }
  return { counts, learnedMost, mostConnected, fromPrivate, unlinked };
}
