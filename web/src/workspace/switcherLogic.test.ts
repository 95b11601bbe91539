import type { DirectoryEntry } from "../session/directory";
import { directoryEntries, entryBadge, entryMeta, filterEntries, mentionsElsewhere, monogramFor, switcherServers, type WorkspaceDirectoryEntry } from "./switcherLogic";

const account = (server: string) => ({ server, token: "t", userId: "u", name: "Ada", email: "a@x" });
const directory: DirectoryEntry[] = [
  { account: account("https://a"), reachable: true, lastSeenAt: null, workspaces: [{ id: "w1", name: "Harbor Lab", role: "owner", agents: 1, unread: 4, mentions: 2 }, { id: "w2", name: "Side", unread: 3 }] },
  { account: account("https://b"), reachable: false, lastSeenAt: null, workspaces: [] },
];

describe("workspace directory", () => {
  it("lists every server's workspaces, with the current one first when missing", () => {
    const listed = directoryEntries(directory, { server: "https://a", id: "w1", name: "Harbor Lab", logoUrl: null, role: "owner", memberId: "m", agents: 1 });
    expect(listed.map((e) => e.workspace.id)).toEqual(["w1", "w2"]);
    const fresh = directoryEntries(directory, { server: "https://c", id: "new", name: "New", logoUrl: null, role: "owner", memberId: "m", agents: 0 });
    expect(fresh[0]).toMatchObject({ server: "https://c", reachable: true, lastSeenAt: null, workspace: { id: "new", unread: 0, mentions: 0 } });
    expect(mentionsElsewhere(fresh, "https://c", "new")).toBe(2);
  });

  it("lists a server without workspaces only while no filter is typed", () => {
    const listed = directoryEntries(directory, null);
    expect(switcherServers(listed, directory, false)).toEqual(["https://a", "https://b"]);
    expect(switcherServers(filterEntries(listed, "side"), directory, true)).toEqual(["https://a"]);
    expect(switcherServers(filterEntries(listed, "zzz"), directory, true)).toEqual([]);
  });

  it("words reachable and unreachable workspaces", () => {
    const entry = (fields: Partial<WorkspaceDirectoryEntry>): WorkspaceDirectoryEntry => ({
      server: "https://a",
      reachable: true,
      lastSeenAt: null,
      workspace: { id: "w", name: "W", logoUrl: null, role: "member", memberId: "m", agents: 1, unread: 5, mentions: 1 },
      ...fields,
    });
    expect(entryMeta(entry({}))).toBe("member · 1 agent");
    expect(entryBadge(entry({}))).toEqual({ text: "@1", at: true });
    expect(entryMeta(entry({ reachable: false }))).toBe("Can't reach server · not yet");
    const threeHours = new Date(Date.now() - 3 * 3600_000).toISOString();
    expect(entryMeta(entry({ reachable: false, lastSeenAt: threeHours }))).toBe("Can't reach server · 3 h ago");
    expect(entryBadge(entry({ reachable: false }))).toBeNull();
  });

  it("gives the same workspace id the same monogram colour", () => {
    const one = monogramFor("ws_1", "harbor lab crew");
    expect(one.initials).toBe("HL");
    expect(monogramFor("ws_1", "Other").color).toBe(one.color);
    expect(monogramFor("x", "   ").initials).toBe("?");
    // h = 0 for an empty id: the light colour, with dark ink.
    expect(monogramFor("", "A")).toEqual({ initials: "A", color: "#FCFBF8", ink: "#131210" });
  });
});
