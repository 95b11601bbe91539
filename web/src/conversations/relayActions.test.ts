import { beforeEach, describe, expect, it } from "vitest";
import { clearRoomForms, closeForm, enqueueActionResult, openWaitingForm, readActionAnswer, readFormQueue, resultToast, type ActionContext, type ActionResult } from "./relayActions";

const context = (messageId: string, roomId = "r1"): ActionContext => ({ viewerId: "me", messageId, roomId, relay: { id: "relay1", name: "Desk" } });
const form = (id: string) => ({ title: id, callback_id: id });

beforeEach(() => {
  const queue = readFormQueue();
  if (queue.form) closeForm(queue.form.key);
  for (const room of new Set([...queue.answers, ...queue.waiting].map((e) => e.roomId))) clearRoomForms(room);
});

describe("the form queue", () => {
  it("puts a private answer and a form from one press under the message and open; a second press's form waits", () => {
    expect(enqueueActionResult(context("m1"), { private: { text: "only you" }, open: form("a") }, "now")).toBeNull();
    let queue = readFormQueue();
    expect(queue.answers.map((a) => a.text)).toEqual(["only you"]);
    expect(queue.form?.modal.title).toBe("a");
    const waiting = enqueueActionResult(context("m2"), { open: form("b") }, "now");
    queue = readFormQueue();
    expect(waiting?.modal.title).toBe("b");
    expect(queue.waiting.map((f) => f.modal.title)).toEqual(["b"]);
    expect(queue.form?.modal.title).toBe("a");
  });

  it("keeps forms that arrive later in order, and opens a waiting one only when none is open", () => {
    enqueueActionResult(context("m1"), { open: form("open") }, "now");
    const first = enqueueActionResult(context("m2"), { open: form("later-1") }, "later")!;
    enqueueActionResult(context("m3"), { open: form("later-2") }, "later");
    expect(readFormQueue().waiting.map((f) => f.modal.title)).toEqual(["later-1", "later-2"]);
    openWaitingForm(first.key);
    expect(readFormQueue().form?.modal.title).toBe("open");
    closeForm(readFormQueue().form!.key);
    openWaitingForm(first.key);
    expect(readFormQueue().form?.modal.title).toBe("later-1");
    expect(readFormQueue().waiting.map((f) => f.modal.title)).toEqual(["later-2"]);
  });

  it("gives field errors only to the open form of the same message and relay", () => {
    enqueueActionResult(context("m1"), { open: form("a") }, "now");
    enqueueActionResult(context("m2"), { errors: { title: "Needed" } }, "now");
    expect(readFormQueue().form?.errors).toEqual({});
    enqueueActionResult(context("m1"), { errors: { title: "Needed" } }, "now");
    expect(readFormQueue().form?.errors).toEqual({ title: "Needed" });
  });

  it("drops a room's answers and waiting forms when it is left, but keeps a form already open", () => {
    enqueueActionResult(context("m1", "r1"), { open: form("open") }, "now");
    enqueueActionResult(context("m2", "r1"), { private: { text: "x" }, open: form("waiting") }, "later");
    enqueueActionResult(context("m3", "r2"), { private: { text: "elsewhere" } }, "later");
    clearRoomForms("r1");
    const queue = readFormQueue();
    expect(queue.form?.modal.title).toBe("open");
    expect(queue.waiting).toEqual([]);
    expect(queue.answers.map((a) => a.text)).toEqual(["elsewhere"]);
  });

  it("keeps our own context on a private answer whatever the relay sends in it", () => {
    const sneaky = { text: "moved", viewerId: "someone", messageId: "m9", roomId: "r9", relay: { id: "other", name: "Other" }, key: -1 };
    enqueueActionResult(context("m1"), { private: sneaky }, "later");
    const [answer] = readFormQueue().answers;
    expect(answer).toMatchObject({ text: "moved", viewerId: "me", messageId: "m1", roomId: "r1", relay: { id: "relay1", name: "Desk" } });
    expect(answer!.key).toBeGreaterThan(0);
  });
});

describe("a relay's late answer as it arrives", () => {
  it.each([
    ["no message", { roomId: "r1", relay: { id: "d" } }],
    ["no room", { messageId: "m1", relay: { id: "d" } }],
    ["no relay id", { messageId: "m1", roomId: "r1", relay: { name: "Desk" } }],
    ["a relay that isn't an object", { messageId: "m1", roomId: "r1", relay: "d" }],
  ])("is dropped with %s", (_case, fields) => {
    expect(readActionAnswer({ type: "message_action.answer", result: { toast: "x" }, ...fields })).toBeNull();
  });

  it("keeps only the result's fields of the right type", () => {
    const answer = readActionAnswer({
      type: "message_action.answer",
      messageId: "m1",
      roomId: "r1",
      relay: { id: "d" },
      result: { toast: 3, error: "Broke", private: "not an object", open: { title: "Report" }, errors: { title: "Needed", size: 4 } },
    });
    expect(answer).toEqual({ messageId: "m1", roomId: "r1", relay: { id: "d", name: "A relay" }, result: { error: "Broke", open: { title: "Report" }, errors: { title: "Needed" } } });
  });
});

describe("what a relay's result tells the person", () => {
  // One toast shows at a time: whatever a result says goes into that one.
  it.each([
    ["its own toast beside a form that waits", { toast: "Rollback staged" }, true, { text: "Rollback staged. Desk has a form for you.", tone: "ok", opens: true }],
    ["its error beside a form that waits", { error: "The deploy failed." }, true, { text: "The deploy failed. Desk has a form for you.", tone: "danger", opens: true }],
    ["its error and its toast", { error: "Half of it failed.", toast: "The rest went through" }, false, { text: "Half of it failed. The rest went through", tone: "danger", opens: false }],
    ["a form that waits, alone", {}, true, { text: "Desk has a form for you.", tone: "ok", opens: true }],
    ["nothing", { private: { text: "only you" } }, false, null],
  ] as [string, ActionResult, boolean, unknown][])("says %s", (_what, result, waits, toast) => {
    expect(resultToast("Desk", result, waits)).toEqual(toast);
  });
});
