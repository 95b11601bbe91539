import { describe, expect, it } from "vitest";
import type { GraphData } from "./graph";
import { LAYOUT_TICKS, createLayout, runTicks, settleLayout, type SimNode, type Slices } from "./graphLayout";

// A ring of memories around two episodes, a person and a place: enough for the forces to matter.
function graph(): GraphData {
  const nodes: GraphData["nodes"] = [
    { id: "e:1", type: "ep", label: "Deploys", r: 15, ref: "1" },
    { id: "e:2", type: "ep", label: "Hiring", r: 15, ref: "2" },
    { id: "p:theo", type: "person", label: "Theo", r: 13, ref: "theo" },
    { id: "pl:r1", type: "place", label: "#ops", r: 11, ref: "r1" },
  ];
  const links: GraphData["links"] = [
    { source: "e:1", target: "pl:r1", type: "in" },
    { source: "e:2", target: "pl:r1", type: "in" },
    { source: "e:1", target: "p:theo", type: "took" },
  ];
  for (let i = 0; i < 40; i++) {
    nodes.push({ id: `m:${i}`, type: "mem", label: `memory ${i}`, r: 5 + (i % 5), kind: "fact", ref: String(i) });
    links.push({ source: `m:${i}`, target: i % 2 ? "e:1" : "e:2", type: "learned" });
    if (i % 7 === 0) links.push({ source: `m:${i}`, target: "p:theo", type: "about" });
  }
  return { nodes, links, order: nodes.map((n) => n.id) };
}

/** Slices run when asked; a clock that moves 3 ms per reading. */
function fakeSlices() {
  const queue: (() => void)[] = [];
  let t = 0;
  const slices: Slices = { request: (cb) => queue.push(cb), cancel: (h) => void (queue[h - 1] = () => {}) };
  return { slices, clock: () => (t += 3), flush: () => { let n = 0; while (queue.length > n) queue[n++]!(); return n; } };
}

const size = { width: 580, height: 540 };
const positions = (l: ReturnType<typeof createLayout>) => l.nodes.map((n) => [n.id, n.x!.toFixed(6), n.y!.toFixed(6)]);

describe("the graph's layout", () => {
  it("settled in slices it ends where running every tick at once ends", () => {
    const atOnce = createLayout(graph(), size, new Map());
    runTicks(atOnce, Infinity, Infinity);
    expect(atOnce.left).toBe(0);

    const spread = createLayout(graph(), size, new Map());
    const { slices, clock, flush } = fakeSlices();
    const first = runTicks(spread, Infinity, 10, clock);
    expect(first).toBeLessThan(LAYOUT_TICKS.fresh);
    let drawn = 0;
    let done = 0;
    settleLayout(spread, () => drawn++, () => done++, slices, clock);
    const ran = flush();
    expect(ran).toBeGreaterThan(10);
    // Drawn now and then while it moves, not after every slice.
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(ran);
    expect(done).toBe(1);
    expect(spread.left).toBe(0);
    expect(positions(spread)).toEqual(positions(atOnce));
  });

  it("a remembered layout runs fewer ticks from its places, and new nodes start beside a neighbour", () => {
    const remembered = new Map([["e:1", { x: 100, y: 50 }]]);
    const layout = createLayout(graph(), size, remembered);
    expect(layout.remembered).toBe(true);
    expect(layout.left).toBe(LAYOUT_TICKS.remembered);
    expect(layout.simulation.alpha()).toBe(0.5);
    expect([layout.byId.get("m:1")!.x, layout.byId.get("m:1")!.y]).toEqual([116, 60]);
    expect(createLayout(graph(), size, new Map()).simulation.alpha()).toBe(1);
  });

  it("stopping the settling leaves the rest undone; nothing left calls done at once", () => {
    const layout = createLayout(graph(), size, new Map());
    const { slices, clock, flush } = fakeSlices();
    let done = 0;
    const stop = settleLayout(layout, () => {}, () => done++, slices, clock);
    stop();
    flush();
    expect(done).toBe(0);
    expect(layout.left).toBe(LAYOUT_TICKS.fresh);
    layout.left = 0;
    settleLayout(layout, () => {}, () => done++, slices, clock);
    expect(done).toBe(1);
  });
});

// A crowded memory: thirty conversations with long titles, ten people and ten places among two hundred memories.
function crowded(): GraphData {
  const nodes: GraphData["nodes"] = [];
  const links: GraphData["links"] = [];
  for (let i = 0; i < 10; i++) nodes.push({ id: `p:${i}`, type: "person", label: `Person${i} Benchmark`, r: 13, ref: String(i) });
  for (let i = 0; i < 10; i++) nodes.push({ id: `pl:${i}`, type: "place", label: `#place-${i}`, r: 11, ref: String(i) });
  for (let i = 0; i < 30; i++) {
    nodes.push({ id: `e:${i}`, type: "ep", label: `Thread “Topic ${i}” about the release checklist`, r: 15, ref: String(i) });
    links.push({ source: `e:${i}`, target: `pl:${i % 10}`, type: "in" }, { source: `e:${i}`, target: `p:${i % 10}`, type: "took" });
  }
  for (let i = 0; i < 200; i++) {
    nodes.push({ id: `m:${i}`, type: "mem", label: `fact ${i}`, r: 5 + (i % 9), kind: "fact", pinned: i % 11 === 0, ref: String(i) });
    links.push({ source: `m:${i}`, target: `e:${i % 30}`, type: "learned" });
    if (i % 5 === 0) links.push({ source: `m:${i}`, target: `p:${i % 10}`, type: "about" });
  }
  return { nodes, links, order: nodes.map((n) => n.id) };
}

describe("names under conversations and people", () => {
  type Box = { x0: number; x1: number; y0: number; y1: number };
  // As drawn: a 10 px name centred under its node, letters at most 6 px wide; the shapes' outer rings.
  const nameOf = (n: SimNode): Box | null => {
    const text = n.node.type === "ep" ? (n.node.label.length > 26 ? `${n.node.label.slice(0, 25)}…` : n.node.label) : n.node.type === "person" ? n.node.label : null;
    if (text === null) return null;
    const baseline = n.y! + (n.node.type === "ep" ? 32 : 30);
    const half = (text.length * 6) / 2;
    return { x0: n.x! - half, x1: n.x! + half, y0: baseline - 9, y1: baseline + 3 };
  };
  const shapeOf = (n: SimNode): Box => {
    const { type, r, label, pinned } = n.node;
    const hw = type === "ep" ? 19 : type === "person" ? 17 : type === "place" ? (label.length * 6.3 + 24) / 2 : r + (pinned ? 7 : 4);
    const hh = type === "ep" ? 19 : type === "person" ? 17 : type === "place" ? 11 : hw;
    return { x0: n.x! - hw, x1: n.x! + hw, y0: n.y! - hh, y1: n.y! + hh };
  };
  const overlap = (a: Box, b: Box) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

  it.each([
    ["a small memory", graph],
    ["a crowded one", crowded],
  ])("in %s, no name covers a node or another name once the layout is at rest", (_, data) => {
    const layout = createLayout(data(), size, new Map());
    runTicks(layout, Infinity, Infinity);
    const covered: string[] = [];
    for (const n of layout.nodes) {
      const name = nameOf(n);
      if (!name) continue;
      for (const other of layout.nodes) {
        if (other === n) continue;
        const otherName = nameOf(other);
        if (overlap(name, shapeOf(other)) || (otherName && overlap(name, otherName))) covered.push(`${n.id} over ${other.id}`);
      }
    }
    expect(covered).toEqual([]);
  });
});
