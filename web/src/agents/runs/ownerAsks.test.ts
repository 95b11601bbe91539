import { describe, expect, it, vi } from "vitest";
import type { ServerEvent } from "../../api/types";
import type { OwnerAsk } from "../ownerAccessApi";
import { ownerAskNotice, OwnerAsksStore } from "./ownerAsks";

const ask = (fields: Partial<OwnerAsk> = {}): OwnerAsk => ({
  id: "a1",
  kind: "owner",
  agentId: "scout",
  requesterId: "theo",
  status: "open",
  canDecide: true,
  access: { folders: [{ path: "~/docs", edit: true }], commands: ["Bash(npm run docs)"], web: [] },
  question: "",
  why: "",
  triggerExcerpt: "",
  createdAt: "2026-01-01T00:00:00Z",
  decidedBy: null,
  decidedAt: null,
  granted: null,
  reason: null,
  ...fields,
});

function world(answers: OwnerAsk[][]) {
  let emit: (event: ServerEvent) => void = () => undefined;
  const list = vi.fn(async () => ({ asks: answers.shift() ?? [] }));
  const notify = vi.fn();
  const names: Record<string, string> = { theo: "Theo Park", scout: "Scout" };
  const store = new OwnerAsksStore({
    list,
    notify,
    name: (id) => names[id] ?? "Someone",
    onEvent: (listener) => {
      emit = listener;
      return () => undefined;
    },
  });
  const changed = () => emit({ type: "permissions.changed" } as ServerEvent);
  return { store, list, notify, changed };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("OwnerAsksStore", () => {
  it("notifies once for an ask that becomes decidable on an event, never on the first load or a reload that finds it again", async () => {
    const { store, notify, changed } = world([[ask({ id: "old" })], [ask({ id: "old" }), ask({ id: "new", question: "Can Scout read the docs?" })], [ask({ id: "old" }), ask({ id: "new" })]]);
    const seen = vi.fn();
    store.subscribe(seen);
    await settle();
    expect(notify).not.toHaveBeenCalled();
    changed();
    await settle();
    changed();
    await settle();
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify.mock.calls[0]![0]).toMatchObject({ kind: "needsYou", title: "Theo Park asks Scout for access", body: "Can Scout read the docs? · Answer in Quorvane › Activity.", target: { kind: "approvals" } });
    expect(store.asks.map((a) => a.id)).toEqual(["old", "new"]);
    expect(seen).toHaveBeenCalled();
  });

  it("starts once for many subscribers, keeps its list on a failed load, and puts a replaced ask in place or first", async () => {
    const { store, list, changed } = world([[ask({ id: "a" }), ask({ id: "b" })]]);
    store.subscribe(() => undefined);
    store.subscribe(() => undefined);
    await settle();
    expect(list).toHaveBeenCalledTimes(1);
    list.mockRejectedValueOnce(new Error("offline"));
    changed();
    await settle();
    expect(store.asks.map((a) => a.id)).toEqual(["a", "b"]);
    store.replace(ask({ id: "b", status: "allowed" }));
    store.replace(ask({ id: "c" }));
    expect(store.asks.map((a) => `${a.id}:${a.status}`)).toEqual(["c:open", "a:open", "b:allowed"]);
  });

  it("loads again once when the connection comes back, with notices", async () => {
    const { store, list, notify } = world([[], [ask({ id: "missed" })]]);
    store.subscribe(() => undefined);
    await settle();
    store.noteConnection("online");
    store.noteConnection("offline");
    store.noteConnection("online");
    store.noteConnection("online");
    await settle();
    expect(list).toHaveBeenCalledTimes(2);
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an owner ask without a question reads its access", ask(), "Theo Park asks Scout for access", "edit access to ~/docs and npm run docs · Answer in Quorvane › Activity."],
    ["an ask on someone's behalf", ask({ kind: "delegated", question: "Is the API frozen?" }), "Scout, for Theo Park, asks you", "Is the API frozen? · Answer in Quorvane › Activity."],
    ["a long question is cut to 160 characters", ask({ question: "x".repeat(200) }), "Theo Park asks Scout for access", `${"x".repeat(159)}… · Answer in Quorvane › Activity.`],
  ])("%s", (_, theAsk, title, body) => {
    const names: Record<string, string> = { theo: "Theo Park", scout: "Scout" };
    expect(ownerAskNotice(theAsk, (id) => names[id]!)).toMatchObject({ title, body });
  });
});
