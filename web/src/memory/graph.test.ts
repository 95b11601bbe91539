import { describe, expect, it } from "vitest";
import { buildMemoryGraph, graphScale, memoryNodeRadius, stepActive, type GraphInputs } from "./graph";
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
