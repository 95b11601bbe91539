import { describe, expect, it } from "vitest";
import { formatSkillSize, toolChanges, toolOverrides, type ToolCatalog } from "./tools";

const catalog: ToolCatalog = {
  groups: [{ id: "web", label: "The web" }],
  tools: [
    { id: "search", label: "Search", description: "", group: "web", defaultOn: true, defaultNote: "Search first." },
    { id: "view_page", label: "View", description: "", group: "web", defaultOn: false },
  ],
  cliPresets: [],
};

describe("toolOverrides", () => {
  it.each([
    ["a default-on tool off and on again", { search: { enabled: true } }, {}],
    ["a default-off tool on", { view_page: { enabled: true } }, { view_page: { enabled: true } }],
    ["a note equal to the default but for blanks", { search: { note: "  Search first. " } }, {}],
    ["a note of its own, kept as typed", { search: { note: " Ask me " } }, { search: { note: " Ask me " } }],
    ["the local network", { view_page: { enabled: true, localNetwork: true } }, { view_page: { enabled: true, localNetwork: true } }],
    ["an unknown tool", { nope: { enabled: true } }, {}],
  ])("%s", (_name, edited, expected) => {
    expect(toolOverrides(catalog, edited)).toEqual(expected);
  });

  it("counts changed tools and a changed set of skills once", () => {
    const saved = { tools: {}, skills: ["a", "b"] };
    expect(toolChanges(catalog, { tools: { search: { enabled: true } }, skills: ["b", "a"] }, saved)).toBe(0);
    expect(toolChanges(catalog, { tools: { search: { enabled: false }, view_page: { enabled: true } }, skills: ["a"] }, saved)).toBe(3);
  });

  it.each([
    [512, "512 B"],
    [2048, "2 KB"],
    [5242880, "5.0 MB"],
  ])("sizes %i as %s", (bytes, text) => {
    expect(formatSkillSize(bytes)).toBe(text);
  });
});
