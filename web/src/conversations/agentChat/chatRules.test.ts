import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Gateway, Member, Message, Run } from "../../api/types";
import { agentStatus, computerPhrase, copyChatAsMarkdown, loadEarlierMessages } from "./chatRules";

const scout: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "me", runtime: "claude-code", gatewayId: "gw" } };
const theos: Member = { ...scout, id: "quill", agent: { ownerMemberId: "theo", runtime: "codex", gatewayId: "gw" } };
const theo: Member = { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" };
const gateway = (name: string): Gateway => ({ id: "gw", name, kind: "computer", online: true });
const run = (status: Run["status"], roomId = "chat"): Run => ({ id: `r-${status}`, agentMemberId: "scout", roomId, status, createdAt: "2026-01-01T00:00:00Z" });

describe("the agent's state", () => {
  it.each<[string, Member | undefined, Run[], boolean, string]>([
    ["a removed agent", undefined, [], true, "removed"],
    ["a run of this chat waiting for approval, even offline", scout, [run("approval")], false, "approval"],
    ["an approval in another room does not count", scout, [run("approval", "elsewhere")], false, "offline"],
    ["a running run", scout, [run("running", "elsewhere")], false, "working"],
    ["an online computer", scout, [], true, "ready"],
    ["an offline computer", scout, [], false, "offline"],
  ])("%s", (_name, agent, runs, online, status) => {
    expect(agentStatus({ agent, chatId: "chat", runs, online })).toBe(status);
  });

  it.each<[string, Member, Gateway | undefined, string | null]>([
    ["the user's own agent", scout, gateway("Mia's laptop"), "your laptop"],
    ["someone else's agent", theos, gateway("Theo's workstation"), "Theo's workstation"],
    ["a name that is all owner", scout, gateway("Mia's"), "your Mia's"],
    ["no computer", scout, undefined, null],
  ])("the computer phrase for %s", (_name, agent, gw, phrase) => {
    expect(computerPhrase(agent, "me", gw, theo)).toBe(phrase);
  });
});

const message = (i: number, fields: Partial<Message> = {}): Message => ({
  id: `m${i}`,
  roomId: "chat",
  parentId: null,
  authorMemberId: i % 2 ? "scout" : "me",
  kind: "message",
  body: `line ${i}`,
  createdAt: new Date(Date.UTC(2026, 0, 1, 12, i)).toISOString(),
  ...fields,
});

/** A server of `total` messages answering pages of 60, oldest first, strictly before a message id. */
function pagedServer(total: number) {
  const all = Array.from({ length: total }, (_, i) => message(i, { createdAt: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString() }));
  const calls: (string | null)[] = [];
  const fetchPage = async (before: string | null) => {
    calls.push(before);
    const end = before ? all.findIndex((m) => m.id === before) : all.length;
    return all.slice(Math.max(0, end - 60), end);
  };
  return { fetchPage, calls };
}

describe("an earlier conversation", () => {
  it("of 1,200 messages loads page by page only until 1000 are held", async () => {
    const server = pagedServer(1200);
    const loaded = await loadEarlierMessages(server.fetchPage, () => undefined, () => false);
    expect(loaded.length).toBe(1020);
    expect(server.calls.length).toBe(17);
    expect(loaded.at(-1)!.id).toBe("m1199");
  });

  it("drops pages that arrive after the user picked something else", async () => {
    const server = pagedServer(200);
    const shown: number[] = [];
    let picked = true;
    const loaded = await loadEarlierMessages(
      async (before) => {
        const page = await server.fetchPage(before);
        if (before) picked = false;
        return page;
      },
      (messages) => shown.push(messages.length),
      () => !picked,
    );
    expect(shown).toEqual([60]);
    expect(loaded.length).toBe(60);
  });
});

describe("copying the chat as Markdown", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 10, 9, 0));
  });
  afterEach(() => vi.useRealTimers());

  it("writes a heading per day, marks new conversations and lists attachments", async () => {
    const day = (d: number, h: number) => new Date(2026, 2, d, h, 0).toISOString();
    const messages: Message[] = [
      message(1, { createdAt: day(2, 9), authorMemberId: "me", body: "Morning" }),
      message(2, { createdAt: day(2, 10), authorMemberId: "scout", body: "Hello", attachments: [{ id: "f", name: "plan.md", contentType: "text/markdown", size: 1, url: "" }] }),
      message(3, { createdAt: day(4, 9), kind: "system", authorMemberId: null, body: "", system: { event: "chat_reset" } }),
      message(4, { createdAt: day(4, 9), kind: "system", authorMemberId: null, body: "", system: { event: "joined" } }),
      message(5, { createdAt: day(4, 11), authorMemberId: "me", body: "Again" }),
    ];
    const text = await copyChatAsMarkdown(async (before) => (before ? [] : messages), {
      title: "Scout",
      handle: "scout",
      workspace: "Harbor Lab",
      author: (id) => (id === "me" ? "Mia Park" : "Scout"),
    });
    const lines = text.split("\n");
    expect(lines[0]).toBe("# Private chat with Scout (@scout)");
    expect(lines[1]).toMatch(/^_Harbor Lab · copied Today, /);
    expect(lines.filter((l) => l.startsWith("## "))).toEqual(["## Mar 2", "## Mar 4"]);
    expect(text).toContain("\n\n---\n\n_New conversation_\n");
    expect(text).toContain("**Scout** · Mar 2\nHello\n- 📎 plan.md");
    expect(text).not.toContain("joined");
    expect(text.endsWith("Again\n")).toBe(true);
  });
});
