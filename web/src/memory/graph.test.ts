import { describe, expect, it } from "vitest";
import { buildMemoryGraph, graphOverview, graphScale, graphTooltip, memoryNodeRadius, outsideInnerArea, stepActive, tooltipPosition, type GraphInputs, type GraphNode } from "./graph";
import { MEMORY_KINDS, type AgentMemory, type Episode } from "./model";

const now = Date.parse("2026-03-10T12:00:00Z");
const mem = (id: string, fields: Partial<AgentMemory> = {}): AgentMemory => ({ id, content: id, source: "learned", createdAt: "2026-03-01T00:00:00Z", ...fields });
const episode: Episode = { id: "e1", kind: "thread", name: "Thread “Deploys”", roomId: "r1", startedAt: "", lastActivityAt: "", messages: 5, people: [{ memberId: "theo", role: "asked" }, { memberId: "scout", role: "answered" }] };
const memories = [
  mem("a", { content: "Theo deploys", learnedFrom: { id: "e1", name: "Thread “Deploys”", roomId: "r1" }, recallCount: 4 }),
  mem("b", { source: "person", addedBy: "theo", roomId: "r1", recallCount: 9 }),
  mem("gone", { expiresAt: "2026-03-01T00:00:00Z", roomId: "r1" }),
  mem("older", { supersededBy: "a", supersededAt: "2026-03-02T00:00:00Z", roomId: "r2" }),
  mem("self", { content: "Scout", source: "person", addedBy: "scout" }),
];
const input = (layers: string[], kinds = MEMORY_KINDS.map((k) => k.id)): GraphInputs => ({
  memories,
  episodes: [episode],
  agentId: "scout",
  people: [{ id: "theo", name: "Theo Park" }, { id: "scout", name: "Scout" }],
  kinds: new Set(kinds),
  layers: new Set(layers),
  place: (id) => ({ label: `#${id}`, priv: id === "r2" }),
  now,
});
const ids = (g: ReturnType<typeof buildMemoryGraph>) => g.nodes.map((n) => n.id);
const links = (g: ReturnType<typeof buildMemoryGraph>) => g.links.map((l) => `${l.source}>${l.target}:${l.type}`);

describe("building the graph", () => {
  it("every layer on: recall order, first link wins, no self-links, order by type", () => {
    const g = buildMemoryGraph(input(["eps", "people", "places", "history"]));
    expect(g.order).toEqual(["m:b", "m:a", "m:gone", "m:self", "o:older", "e:e1", "p:theo", "pl:r1", "pl:r2"]);
    expect(links(g)).toEqual([
      "m:b>p:theo:added",
      "m:b>pl:r1:saved",
      "m:a>p:theo:about",
      "m:a>e:e1:learned",
      "o:older>m:a:replaced",
      "o:older>pl:r2:saved",
      "m:gone>pl:r1:saved",
      "e:e1>pl:r1:in",
      "e:e1>p:theo:took",
    ]);
  });
  it.each([
    ["conversations off links learned memories to their places", ["people", "places"], "m:a>pl:r1:learned", "e:e1"],
    ["people off draws no person", ["eps", "places"], "e:e1>pl:r1:in", "p:theo"],
    ["places off draws no place", ["eps", "people"], "m:a>e:e1:learned", "pl:r1"],
    ["history off hides expired and older versions", ["eps", "people", "places"], "m:b>pl:r1:saved", "m:gone"],
  ])("%s", (_n, layers, has, missing) => {
    const g = buildMemoryGraph(input(layers));
    expect(links(g)).toContain(has);
    expect(ids(g)).not.toContain(missing);
    expect(ids(g)).not.toContain("o:older");
  });
  it("kinds switched off leave their memories out", () => {
    expect(ids(buildMemoryGraph(input(["eps"], ["decision"])))).toEqual(["e:e1"]);
  });
});

describe("sizes and steps", () => {
  it.each([
    [0, 5],
    [undefined, 5],
    [100, 14],
    [1, 6.4],
  ])("radius for %s recalls", (n, r) => expect(memoryNodeRadius(n)).toBeCloseTo(r));
  it.each([
    [580, 540, 1, 580 / 540],
    [1200, 800, 1.75, 1.5],
    [300, 200, 0.75, 1.5],
    [null, null, 1, 580 / 540],
    [3000, 300, 1.7, 2.6],
  ])("scale on %s × %s", (w, h, c, a) => {
    const s = graphScale(w, h);
    expect(s.c).toBeCloseTo(c, 2);
    expect(s.a).toBeCloseTo(a, 2);
  });
  it.each([
    [null, "ArrowLeft", "c"],
    [null, "ArrowRight", "a"],
    ["c", "ArrowDown", "a"],
    ["a", "ArrowUp", "c"],
    ["b", "Home", "a"],
    ["a", "End", "c"],
    ["a", "Enter", null],
  ])("from %s, %s goes to %s", (from, key, to) => expect(stepActive(["a", "b", "c"], from, key)).toBe(to));
});

describe("tooltip and panning", () => {
  const canvas = { width: 600, height: 540 };
  const tip = { width: 200, height: 40 };
  it.each([
    ["below and right of the pointer", { x: 100, y: 100 }, { left: 114, top: 114 }],
    ["left of it near the right edge", { x: 450, y: 100 }, { left: 236, top: 114 }],
    ["above it near the bottom", { x: 100, y: 500 }, { left: 114, top: 446 }],
    ["both in the bottom-right corner", { x: 590, y: 530 }, { left: 376, top: 476 }],
    ["right up to the edge less 8", { x: 378, y: 478 }, { left: 392, top: 492 }],
  ])("%s", (_n, anchor, at) => expect(tooltipPosition(anchor, tip, canvas)).toEqual(at));

  it.each([
    [{ x: 39, y: 200 }, true],
    [{ x: 40, y: 40 }, false],
    [{ x: 540, y: 490 }, false],
    [{ x: 541, y: 200 }, true],
    [{ x: 300, y: 491 }, true],
    [{ x: 300, y: 39 }, true],
  ])("%o outside the inner area: %s", (point, outside) => expect(outsideInnerArea(point, canvas)).toBe(outside));

  const g = buildMemoryGraph(input(["eps", "people", "places", "history"]));
  const node = (id: string) => g.nodes.find((n) => n.id === id)!;
  const byId = new Map(memories.map((m) => [m.id, m]));
  const place = (id: string | null | undefined) => ({ label: `#${id}` });
  it.each<[string, Partial<Parameters<typeof graphTooltip>[2]>, { title: string; line: string }]>([
    ["m:a", { memory: byId.get("a") }, { title: "Theo deploys", line: "Fact · recalled 4 times" }],
    ["m:gone", { memory: byId.get("gone") }, { title: "gone", line: "Fact · not recalled yet · expired" }],
    ["o:older", { memory: byId.get("older") }, { title: "older", line: "Replaced Mar 2. No run gets it." }],
    ["e:e1", {}, { title: "Thread “Deploys”", line: "3 connections" }],
    ["p:theo", {}, { title: "Theo Park", line: "3 connections" }],
    ["pl:r2", {}, { title: "#r2", line: "Private · 1 connection" }],
  ])("tooltip of %s", (id, sources, expected) => expect(graphTooltip(node(id), g.links, { now, place, ...sources })).toEqual(expected));

  it("a known episode's tooltip gives its place and time", () => {
    const known = { ...episode, startedAt: "2026-03-09T09:00:00Z", lastActivityAt: "2026-03-09T10:30:00Z" };
    expect(graphTooltip(node("e:e1"), g.links, { now, place, episode: known }).line).toMatch(/^#r1 · Mar 9, \d/);
  });
  it("a pinned memory is core and a single recall reads as one time", () => {
    const pinned: GraphNode = { ...node("m:a"), pinned: true };
    expect(graphTooltip(pinned, g.links, { now, memory: { ...byId.get("a")!, recallCount: 1 } }).line).toBe("Fact · core · recalled 1 time");
  });
});

describe("the side panel's overview", () => {
  const people = [
    { id: "me", name: "Mia Lund" },
    { id: "theo", name: "Theo Park" },
  ];
  const list = [
    mem("x", { content: "Theo and Mia ship it", learnedFrom: { id: "e1", name: "Thread “Deploys”", roomId: "r2" } }),
    mem("y", { content: "Mia likes tea", learnedFrom: { id: "e1", name: "Thread “Deploys”", roomId: "r2" } }),
    mem("z", { content: "Lonely", source: "migration" }),
    mem("w", { content: "In a room", roomId: "r1" }),
  ];
  const g = buildMemoryGraph({ ...input(["eps", "people", "places"]), memories: list, people });
  const overview = graphOverview(g, { memories: new Map(list.map((m) => [m.id, m])), viewerId: "me", place: (id) => ({ priv: id === "r2" }) });
  it("counts, learned most from, most connected besides the viewer, private sources, unlinked", () => {
    expect(overview.counts).toEqual({ mem: 4, ep: 1, person: 2, place: 1 });
    expect(overview.learnedMost).toEqual({ id: "e:e1", memories: 2 });
    // Mia is named twice but is the viewer; Theo is named once and took part once.
    expect(overview.mostConnected).toEqual({ id: "p:theo", links: 2 });
    expect(overview.fromPrivate).toBe(2);
    expect(overview.unlinked).toEqual(["m:z"]);
  });
  it("nothing to point at in an empty graph", () => {
    const empty = graphOverview({ nodes: [], links: [], order: [] }, { memories: new Map(), viewerId: "me", place: () => ({ priv: false }) });
    expect(empty).toEqual({ counts: { mem: 0, ep: 0, person: 0, place: 0 }, learnedMost: null, mostConnected: null, fromPrivate: 0, unlinked: [] });
  });
});
