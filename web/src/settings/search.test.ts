import { describe, expect, it } from "vitest";
import { hitHint, searchSettings, textMatches } from "./search";
import { navigationEntries, type NavFacts } from "./sections";

const facts: NavFacts = {
  features: ["usage", "api-tokens"],
  isOwner: true,
  workspaceName: "Harbor Lab",
  capabilities: { files: true, mail: true },
  people: 3,
  customEmoji: 0,
  agents: 1,
  computers: { online: 0, total: 0 },
  hasBody: () => true,
};
const { entries, present } = navigationEntries(facts);
const search = (query: string) => searchSettings(entries, query, present).map((m) => ({ label: m.entry.label, hits: m.hits }));

describe("settings search", () => {
  it("finds Appearance for dark by its keyword alone, opening at its top", () => {
    const [first, ...rest] = search("dark");
    expect(first).toEqual({ label: "Appearance", hits: [{ title: "dark", find: "" }] });
    expect(rest).toEqual([]);
  });

  it("matches one or two letters only at a word's start, keywords also inside", () => {
    const ty = search("ty");
    expect(ty.find((m) => m.label === "Storage & email")).toBeUndefined();
    expect(ty[0]).toEqual({ label: "Appearance", hits: [{ title: "typeface", find: "" }] });
    const sec = search("sec");
    expect(sec.find((m) => m.label === "Storage & email")?.hits).toContainEqual({ title: "Security", find: "Security" });
    expect(textMatches("Security", "ty")).toBe(false);
    expect(textMatches("Security", "rit")).toBe(true);
  });

  it("ranks a label match first, with the part title and a phrase as hits", () => {
    const invite = search("invite");
    expect(invite[0]).toEqual({
      label: "Members & invites",
      hits: [
        { title: "Invitations", find: "part:workspace:invitations" },
        { title: "Email an invite", find: "Email an invite" },
      ],
    });
  });

  it("opens a second part through its title, and an empty query gives nothing", () => {
    const email = search("email");
    expect(email[0]).toEqual({ label: "Storage & email", hits: [{ title: "Email", find: "part:workspace:email" }] });
    expect(search("   ")).toEqual([]);
    expect(search("zzzz")).toEqual([]);
  });

  it("leaves out phrases of what isn't built", () => {
    const phrases = { "account:device": ["This device", "Preferences"] };
    expect(searchSettings(entries, "keep the display", present, phrases)).toEqual([]);
    expect(searchSettings(entries, "preferences", present, phrases)[0]?.hits).toEqual([{ title: "Preferences", find: "Preferences" }]);
  });

  it("shows three hits in the hint and counts the rest", () => {
    const hits = ["A", "B", "C", "D", "E"].map((title) => ({ title, find: title }));
    expect(hitHint(hits)).toBe("A · B · C +2");
    expect(hitHint(hits.slice(0, 2))).toBe("A · B");
  });
});
