import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, onTestFinished, vi } from "vitest";
import { defaultPollClose } from "./messagePartRules";
import { NewPollDialog } from "./polls";
import { ReminderMenu, reminderPickStart } from "./SavedList";
import { fakeWorkspace, Providers } from "./testWorkspace";

// Drawing dialogs and lazy fields in jsdom is slow on a busy machine; time is not what these check.
vi.setConfig({ testTimeout: 30_000 });

const createPoll = vi.hoisted(() => vi.fn((_room: string, _body: Record<string, unknown>) => Promise.resolve({})));
vi.mock("../commands/commandsClient", () => ({ commandsClient: () => ({ createPoll }) }));

const LAZY = { timeout: 25_000 };

function mount(children: React.ReactNode) {
  const base = fakeWorkspace();
  render(<Providers workspace={{ ...base, account: { server: "http://localhost", token: "t" } } as never}>{children}</Providers>);
}

describe("a poll that closes by itself", () => {
  it("offers the closing time only when asked, starting a day and an hour ahead on the hour, and posts it", async () => {
    // Midday: from the last hour before midnight, a day and an hour ahead is the day after tomorrow.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 4, 4, 12, 10));
    onTestFinished(() => void vi.useRealTimers());
    createPoll.mockClear();
    const before = new Date();
    mount(<NewPollDialog roomId="r1" parentId={null} where="#general" draft={{ question: "Lunch?", options: ["Soup", "Salad"] }} onClose={() => undefined} />);
    expect(screen.queryByRole("group", { name: "Closes at" })).toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: /Close automatically/ }));
    const field = await screen.findByRole("group", { name: "Closes at" }, LAZY);
    expect(within(field).getByText(/^Closes /)).toBeTruthy();
    // The preview card shows the closing time as the card will.
    expect(screen.getByRole("group", { name: "Poll: Lunch?" }).textContent).toMatch(/Closes tomorrow/);

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Post poll" })));
    const body = createPoll.mock.calls[0]![1];
    const expected = [defaultPollClose(before), defaultPollClose(new Date())].map((at) => at.toISOString());
    expect(expected).toContain(body.closesAt);
  });

  it("posts no closing time once the switch is off again", async () => {
    createPoll.mockClear();
    mount(<NewPollDialog roomId="r1" parentId={null} where="#general" draft={{ question: "Lunch?", options: ["Soup", "Salad"] }} onClose={() => undefined} />);
    const toggle = screen.getByRole("switch", { name: /Close automatically/ });
    fireEvent.click(toggle);
    await screen.findByRole("group", { name: "Closes at" }, LAZY);
    fireEvent.click(toggle);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Post poll" })));
    expect(createPoll.mock.calls[0]![1]).toMatchObject({ closesAt: null });
  });
});

describe("a reminder at a picked time", () => {
  it.each([
    ["the current reminder", "2026-05-04T16:30:00.000Z", new Date("2026-05-04T16:30:00.000Z")],
    ["tomorrow at 9:00 without one", null, new Date(2026, 4, 2, 9, 0)],
    ["tomorrow at 9:00 for an unreadable one", "soon", new Date(2026, 4, 2, 9, 0)],
  ])("starts at %s", (_name, current, expected) => {
    expect(reminderPickStart(current, new Date(2026, 4, 1, 22, 15))).toEqual(expected);
  });

  it("opens the dialog from the menu and hands back the picked moment", async () => {
    const onPick = vi.fn();
    mount(<ReminderMenu current={null} onPick={onPick} onClose={() => undefined} up={false} />);
    fireEvent.click(screen.getByRole("menuitem", { name: "Pick a date and time…" }));
    expect(screen.queryByRole("menu", { name: "Remind me" })).toBeNull();
    await screen.findByRole("group", { name: "Remind me at" }, LAZY);
    fireEvent.click(screen.getByRole("button", { name: "Set reminder" }));
    const now = new Date();
    expect(onPick).toHaveBeenCalledWith(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 9, 0));
  });

  it("keeps Set reminder disabled for a time that has passed", async () => {
    mount(<ReminderMenu current={new Date(Date.now() - 3_600_000).toISOString()} onPick={() => undefined} onClose={() => undefined} up={false} />);
    fireEvent.click(screen.getByRole("menuitem", { name: "Pick a date and time…" }));
    await screen.findByRole("group", { name: "Remind me at" }, LAZY);
    expect((screen.getByRole("button", { name: "Set reminder" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
