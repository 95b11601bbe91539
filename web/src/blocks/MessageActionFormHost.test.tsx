import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ServerEvent } from "../api/types";
import { clearRoomForms, closeForm, readFormQueue } from "../conversations/relayActions";
import { renderWorkspace, room } from "../workspace/testHarness";
import { MessageActionFormHost } from "./MessageActionFormHost";

const side = vi.hoisted(() => ({ listeners: new Set<(event: ServerEvent) => void>() }));
vi.mock("../api/events", async (original) => ({
  ...(await original<object>()),
  onSideEvent: (listener: (event: ServerEvent) => void) => {
    side.listeners.add(listener);
    return () => side.listeners.delete(listener);
  },
}));

const DESK = { id: "relay desk", name: "Harbor Desk" };
const REPORT = { title: "File a report", callback_id: "report", submit: "File it", blocks: [{ type: "form", fields: [{ type: "input", action_id: "title", label: "Title" }] }] };

function answerLater(roomId: string, messageId: string, result: Record<string, unknown>) {
  act(() => {
    for (const listener of [...side.listeners]) listener({ type: "message_action.answer", messageId, roomId, relay: DESK, result });
  });
}

/** The relay's submit call: answers in turn, and what each call sent. */
function relaySubmits(...answers: Record<string, unknown>[]) {
  const sent: { path: string; body: unknown }[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      sent.push({ path: new URL(String(input)).pathname, body: JSON.parse(String(init?.body ?? "null")) });
      return new Response(JSON.stringify(answers.shift() ?? {}), { status: 200, headers: { "Content-Type": "application/json" } });
    }),
  );
  return sent;
}

function host() {
  return renderWorkspace({ conversations: [room("ops"), room("design")], children: <MessageActionFormHost /> });
}

beforeEach(() => {
  const queue = readFormQueue();
  if (queue.form) closeForm(queue.form.key);
  for (const roomId of new Set([...queue.answers, ...queue.waiting].map((e) => e.roomId))) clearRoomForms(roomId);
});
afterEach(() => vi.unstubAllGlobals());

describe("relays' forms and late answers", () => {
  it("lets a form that came later wait, opens it from the toast, keeps it open on field errors and closes it when the relay takes it", async () => {
    const sent = relaySubmits({ errors: { title: "Say a little more." } }, { toast: "Report filed." });
    host();
    answerLater("ops", "m1", { open: REPORT });
    expect(readFormQueue().waiting.map((f) => f.messageId)).toEqual(["m1"]);
    fireEvent.click(await screen.findByRole("button", { name: "Open" }));

    const dialog = await screen.findByRole("dialog", { name: "File a report" });
    expect(dialog).toHaveTextContent("Asked by Harbor Desk. What you enter is sent to it.");
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Bad" } });
    fireEvent.click(screen.getByRole("button", { name: "File it" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Say a little more.");
    expect(screen.getByRole("dialog", { name: "File a report" })).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Broken deploy" } });
    fireEvent.click(screen.getByRole("button", { name: "File it" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await screen.findByText("Report filed.")).toBeInTheDocument();
    expect(readFormQueue().form).toBeNull();
    expect(sent.map((s) => s.path)).toEqual(["/api/messages/m1/message-actions/relay%20desk/submit", "/api/messages/m1/message-actions/relay%20desk/submit"]);
    expect(sent[1]!.body).toEqual({ callbackId: "report", values: { title: "Broken deploy" } });
  });

  it("tells a late answer's own toast and its waiting form together, as one toast shows at a time", async () => {
    host();
    answerLater("ops", "m1", { toast: "Rollback staged", open: REPORT });
    expect(await screen.findByText("Rollback staged. Harbor Desk has a form for you.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    expect(await screen.findByRole("dialog", { name: "File a report" })).toBeInTheDocument();
  });

  it("puts a late private answer in the queue for this person, and drops a conversation's answers and waiting forms when they leave it", async () => {
    const { workspace } = host();
    await waitFor(() => expect(workspace()).toBeTruthy());
    act(() => workspace().setActiveConversation("ops"));
    answerLater("ops", "m1", { private: { text: "Nothing needs the desk." } });
    answerLater("ops", "m2", { open: REPORT });
    answerLater("design", "m3", { private: { text: "Elsewhere." } });
    expect(readFormQueue().answers.map((a) => [a.viewerId, a.messageId, a.text])).toEqual([
      ["me", "m1", "Nothing needs the desk."],
      ["me", "m3", "Elsewhere."],
    ]);

    act(() => workspace().setActiveConversation("design"));
    await waitFor(() => expect(readFormQueue().waiting).toEqual([]));
    expect(readFormQueue().answers.map((a) => a.messageId)).toEqual(["m3"]);
  });
});
