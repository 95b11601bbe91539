import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { ToastOutlet } from "../ui";
import { fakeWorkspace, Providers } from "../conversations/testWorkspace";
import { BLOCK_ANSWER_EVENT, MessageBlocks } from "./MessageBlocks";
import { formValues } from "./model";

/*
 * What relays and agents put in blocks, and what they answer, is outside data: a value of the wrong
 * type or a key named like an object's own members shows as absent and costs nothing else.
 */

function draw(blocks: unknown[], blockState: Record<string, unknown> = {}) {
  const workspace = Object.assign(fakeWorkspace(), { people: [], displayName: (id: string) => id });
  const message = { id: "m1", roomId: "r1", parentId: null, authorMemberId: "ann", kind: "message", body: "", createdAt: "2026-01-01T00:00:00Z", blocks, blockState } as Message;
  return render(
    <Providers workspace={workspace}>
      <div data-testid="row">
        <MessageBlocks message={message} />
      </div>
      <ToastOutlet />
    </Providers>,
  );
}

const answer = (result: unknown) => act(() => void window.dispatchEvent(new CustomEvent(BLOCK_ANSWER_EVENT, { detail: { messageId: "m1", result } })));
const hostile = { html: "<b>x</b>", length: 3 };
const many = (count: number) => Array.from({ length: count }, (_, i) => (i * 7919) % 1000);

afterEach(() => vi.restoreAllMocks());

describe("malformed block answers", () => {
  it.each([
    ["a toast that is an object", { toast: hostile }],
    ["an error that is an object", { error: hostile }],
    ["an error that is a list", { error: ["a", "b"] }],
    ["a private answer whose text is an object", { private: { text: hostile, blocks: "none" } }],
    ["a form whose title and submit are objects", { open: { title: hostile, submit: [1], callback_id: 5, blocks: [{ type: "form", fields: [{ type: "input", action_id: "a", label: hostile }] }] } }],
    ["field errors that are objects", { errors: { a: hostile, __proto__: "x" } }],
    ["a result that is a list", [1, 2]],
  ])("%s leaves the message drawn", (_name, result) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    draw([{ type: "section", text: "Still here" }]);
    answer(result);
    expect(screen.getByText("Still here")).toBeInTheDocument();
    expect(screen.getByTestId("row").textContent).not.toContain("[object Object]");
  });

  it("shows a text toast and leaves out the parts of the wrong type", () => {
    draw([{ type: "section", text: "Still here" }]);
    answer({ toast: "Done", error: { x: 1 } });
    expect(screen.getAllByText("Done").length).toBeGreaterThan(0);
  });
});

describe("malformed blocks", () => {
  it.each<[string, unknown[], Record<string, unknown>?]>([
    ["a step whose state is __proto__", [{ type: "steps", steps: [{ label: "Build", state: "__proto__" }, { label: "Test", state: "constructor" }] }]],
    ["a callout whose tone is __proto__", [{ type: "callout", tone: "__proto__", text: "Note" }]],
    ["a stat trend of 300,000 points", [{ type: "stat", stats: [{ label: "Load", value: 3, trend: many(300_000) }] }]],
    ["a line chart of 200,000 values", [{ type: "chart", kind: "line", labels: ["a", "b"], series: [{ name: "s", values: many(200_000) }] }]],
    ["a bar chart of 200,000 series", [{ type: "chart", kind: "bar", labels: ["a"], series: many(200_000).map((v) => ({ name: "s", values: [v] })) }]],
    ["a timeline of 200,000 items", [{ type: "timeline", items: many(200_000).map(() => ({ label: "x", start: "2026-01-01", end: "2026-01-02" })) }]],
    ["a form field whose action_id is __proto__", [{ type: "form", fields: [{ type: "input", action_id: "__proto__", label: "Odd" }, { type: "input", action_id: "constructor", label: "Odder" }] }]],
    ["a button whose block id is __proto__", [{ type: "actions", block_id: "__proto__", elements: [{ type: "button", action_id: "go", text: "Go", once: true }] }]],
    ["a button whose confirmation is malformed", [{ type: "actions", elements: [{ type: "button", action_id: "go", text: hostile, confirm: { title: hostile, text: [1] } }] }]],
    ["an approval block named toString", [{ type: "approval", block_id: "toString", title: hostile }], {}],
  ])("%s draws without failing", (_name, blocks, state) => {
    const failed = vi.spyOn(console, "error").mockImplementation(() => undefined);
    draw([...blocks, { type: "section", text: "Still here" }], state);
    expect(screen.getByText("Still here")).toBeInTheDocument();
    expect(screen.getByTestId("row").textContent).not.toContain("[object Object]");
    expect(failed).not.toHaveBeenCalled();
  });

  it("sends a field named __proto__ as its own value", () => {
    const values = formValues([{ type: "input", action_id: "__proto__" }, { type: "input", action_id: "plain" }], JSON.parse('{"__proto__": {"value": "x"}, "plain": {"value": "y"}}'));
    expect(Object.getOwnPropertyDescriptor(values, "__proto__")?.value).toBe("x");
    expect(Object.getPrototypeOf(values)).toBe(Object.prototype);
    expect(values.plain).toBe("y");
  });
});

describe("the event inspector with malformed steps", () => {
  it("shows steps whose states are named like an object's members as waiting", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { EventInspector } = await import("./EventInspector");
    const message = {
      id: "m1",
      roomId: "r1",
      parentId: null,
      authorMemberId: null,
      kind: "message",
      body: "",
      createdAt: "2026-01-01T00:00:00Z",
      blocks: [
        { type: "event", title: "Build 12", source: "CI" },
        { type: "steps", title: "Checks", steps: [{ label: "Lint", state: "__proto__" }, { label: "Test", state: "constructor" }, { label: "Pack", state: hostile }] },
      ],
    } as unknown as Message;
    const workspace = Object.assign(fakeWorkspace(), { people: [], displayName: (id: string) => id, findMessage: () => message });
    Object.assign(workspace.state, { messages: new Map([["r1", [message]]]) });
    render(
      <Providers workspace={workspace}>
        <EventInspector roomId="r1" messageId="m1" overlay={false} onClose={() => undefined} />
      </Providers>,
    );
    expect(await screen.findByText("Build 12")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: /Checks/ }));
    expect(screen.getByText("Lint").closest("li")).toHaveTextContent("Waiting");
    expect(document.body.textContent).not.toContain("[object Object]");
  });
});
