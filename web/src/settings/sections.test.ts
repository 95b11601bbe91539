import { describe, expect, it } from "vitest";
import { activeEntryFor, mergedKeyFor, mergedParts, navigationEntries, type NavFacts } from "./sections";

// The rules over the full section table: every body counted as built.
const facts = (change: Partial<NavFacts> = {}): NavFacts => ({
  features: ["usage", "voice", "huddles", "bots", "agent-memory", "api-tokens", "connections", "knowledge", "files-share", "audit"],
  isOwner: true,
  workspaceName: "Harbor Lab",
  capabilities: { files: true, mail: false, voice: true, huddles: false, publicLinks: true },
  people: 3,
  customEmoji: 0,
  agents: 2,
  computers: { online: 1, total: 2 },
  hasBody: () => true,
  ...change,
});

const entry = (f: NavFacts, key: string) => navigationEntries(f).entries.find((e) => e.key === key);
const keys = (f: NavFacts) => navigationEntries(f).entries.map((e) => e.key);

describe("settings navigation", () => {
  it("merges pairs into one entry with the joint label, dropping On/Off but keeping counts", () => {
    const f = facts();
    const cases: [string, string, unknown][] = [
      ["profile", "Profile & account", undefined],
      ["account:appearance", "Appearance", undefined],
      ["account:ai", "AI tools & usage", undefined],
      ["workspace:members", "Members & invites", 3],
      ["workspace:storage", "Storage & email", undefined],
      ["workspace:voice", "Calls & huddles", undefined],
      ["workspace:connections", "Connections & Relays", undefined],
    ];
    for (const [key, label, meta] of cases) {
      expect([key, entry(f, key)?.label, entry(f, key)?.meta]).toEqual([key, label, meta]);
    }
    for (const second of ["account:you", "account:messages", "account:usage", "workspace:invitations", "workspace:email", "workspace:huddles", "workspace:bots"]) {
      expect(keys(f)).not.toContain(second);
    }
    expect(keys(f).slice(keys(f).indexOf("workspace:members"), keys(f).indexOf("workspace:members") + 3)).toEqual(["workspace:members", "agents", "computers"]);
    expect(entry(f, "computers")).toMatchObject({ meta: "1/2", tone: "on" });
    expect(entry(f, "links")).toBeUndefined();
    expect(entry(f, "workspace:links")).toMatchObject({ meta: "On", tone: "on" });
  });

  it("shows Huddles alone, with its own label and badge, on a server without voice", () => {
    const f = facts({ features: ["huddles"] });
    expect(entry(f, "workspace:huddles")).toMatchObject({ label: "Huddles", meta: "Off", tone: "off", group: "services" });
    expect(keys(f)).not.toContain("workspace:voice");
  });

  it("offers usage to owners only, and relays to members only with relay-dms", () => {
    const member = facts({ isOwner: false });
    expect(keys(member)).not.toContain("workspace:usage");
    expect(keys(facts())).toContain("workspace:usage");
    expect(keys(member)).toContain("workspace:connections");
    expect(mergedParts("workspace:connections", navigationEntries(member).present)).toEqual(["workspace:connections"]);
    const withDms = facts({ isOwner: false, features: [...facts().features, "relay-dms"] });
    expect(mergedParts("workspace:connections", navigationEntries(withDms).present)).toEqual(["workspace:connections", "workspace:bots"]);
  });

  it("offers no key whose body isn't built", () => {
    const f = facts({ hasBody: (key) => ["account:you", "workspace:storage", "workspace:email"].includes(key) });
    expect(keys(f)).toEqual(["profile", "workspace:storage"]);
    expect(entry(f, "profile")?.label).toBe("Profile & account");
    expect(entry(f, "workspace:storage")?.label).toBe("Storage & email");
  });

  it("computers without any computer show no badge, and agents none at 0", () => {
    const f = facts({ computers: { online: 0, total: 0 }, agents: 0 });
    expect(entry(f, "computers")?.meta).toBeUndefined();
    expect(entry(f, "agents")?.meta).toBeNull();
    expect(entry(facts({ computers: { online: 0, total: 3 } }), "computers")).toMatchObject({ meta: "0/3", tone: "off" });
  });

  it("finds the active entry and what to jump to for each kind of target", () => {
    const f = facts();
    const { entries, present } = navigationEntries(f);
    const none = { account: null, workspace: null };
    const cases: [string, Parameters<typeof activeEntryFor>[0], { account: string | null; workspace: string | null }, string, string | null][] = [
      ["ai-tools", { tab: "account", accountSection: "ai-tools" }, none, "account:ai", null],
      ["remembered account", { tab: "account" }, { account: "accessibility", workspace: null }, "account:accessibility", null],
      ["first account", { tab: "account" }, none, "profile", "part:account:you"],
      ["remembered workspace", { tab: "workspace" }, { account: null, workspace: "memory" }, "workspace:memory", null],
      ["github", { tab: "workspace", workspaceSection: "github" }, none, "workspace:connections", null],
      ["feed service", { tab: "workspace", workspaceSection: "sentry" }, none, "workspace:connections", null],
      ["second part", { tab: "workspace", workspaceSection: "email" }, none, "workspace:storage", "part:workspace:email"],
      ["a find wins", { tab: "workspace", workspaceSection: "email", find: "Port" }, none, "workspace:storage", "Port"],
      ["agents", { tab: "agents", agentId: "a1" }, none, "agents", null],
    ];
    for (const [name, target, remembered, key, find] of cases) {
      const active = activeEntryFor(target, entries, present, remembered);
      expect([name, active.entry?.key, active.find]).toEqual([name, key, find]);
    }
    // Signed in leads only while the profile entry is present; otherwise it is its own entry.
    expect(mergedKeyFor("account:you", ["account:you"])).toBe("account:you");
  });
});
