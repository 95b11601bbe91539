import { act, fireEvent, render, screen } from "@testing-library/react";
import type { KeepAwakeState, Schedule } from "./types";

const host = vi.hoisted(() => ({
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  toast: vi.fn(),
}));
vi.mock("../lib/bridge", () => ({ inShell: () => true, invoke: host.invoke, listen: async () => () => {} }));
vi.mock("../ui/toast", () => ({ useToast: () => host.toast }));

import { KeepAwakeBody } from "./KeepAwakeSettings";

// Drawing the section with its time fields in jsdom is slow on a busy machine; time is not what these check.
vi.setConfig({ testTimeout: 30_000 });

const weeknights: Schedule = { id: "s1", name: "Weeknights", days: [0, 1, 2, 3, 4], start: "22:00", end: "07:00", enabled: true };
const weekends: Schedule = { id: "s2", name: "Weekends", days: [5, 6], start: "00:00", end: "00:00", enabled: true };

function state(schedules: Schedule[]): KeepAwakeState {
  return {
    settings: { once: { until: 123 }, schedules, whileAgents: true, onlyOnPower: false, keepDisplay: true },
    active: false,
    reason: null,
    heldBackByBattery: false,
    onBattery: null,
    workingHere: 0,
    error: null,
    platform: "linux",
  };
}

beforeEach(() => {
  host.invoke.mockReset();
  host.toast.mockReset();
});

async function mount(given: KeepAwakeState) {
  const setState = vi.fn();
  render(<KeepAwakeBody state={given} setState={setState} />);
  await act(async () => {});
  return setState;
}

describe("KeepAwakeSettings", () => {
  it("turning a schedule off sends the whole settings with that one flag changed", async () => {
    host.invoke.mockImplementation(async (command, args) => (command === "keep_awake_set" ? { ...state([]), settings: args!.settings } : null));
    const given = state([weeknights, weekends]);
    const setState = await mount(given);
    await act(async () => fireEvent.click(screen.getByText("Weeknights")));
    const call = host.invoke.mock.calls.find(([command]) => command === "keep_awake_set")!;
    expect(call[1]).toEqual({ settings: { ...given.settings, schedules: [{ ...weeknights, enabled: false }, weekends] } });
    expect(setState).toHaveBeenCalledTimes(1);
  });

  it("saves a schedule with a blank name as its days", async () => {
    host.invoke.mockResolvedValue(state([]));
    await mount(state([weeknights]));
    fireEvent.click(screen.getByRole("button", { name: "Add a schedule" }));
    fireEvent.change(screen.getByLabelText("Schedule name"), { target: { value: "   " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    const settings = host.invoke.mock.calls.find(([command]) => command === "keep_awake_set")![1]!.settings as { schedules: Schedule[] };
    expect(settings.schedules).toHaveLength(2);
    expect(settings.schedules[1]).toMatchObject({ name: "Weekdays", days: [0, 1, 2, 3, 4], start: "22:00", end: "07:00" });
    expect(settings.schedules[1]!.id).toMatch(/^s[0-9a-z]+$/);
  });

  it("is busy while a command runs, and a refusal shows a toast and keeps the state", async () => {
    let refuse!: (reason: unknown) => void;
    host.invoke.mockImplementation((command) =>
      command === "keep_awake_once" ? new Promise((_, reject) => (refuse = reject)) : Promise.resolve(null),
    );
    const setState = await mount(state([]));
    fireEvent.click(screen.getByRole("button", { name: "1 hour" }));
    expect((screen.getByRole("button", { name: "2 hours" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => refuse("Couldn't save the keep-awake settings: disk full"));
    expect(host.toast).toHaveBeenCalledWith("Couldn't save the keep-awake settings: disk full", { tone: "danger" });
    expect(setState).not.toHaveBeenCalled();
    expect((screen.getByRole("button", { name: "2 hours" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("tells the truth about closing the window and names Linux's inhibitor", async () => {
    host.invoke.mockResolvedValue(null);
    await mount(state([]));
    expect(screen.getByText(/closing its window quits Quorvane\. On Linux it asks the system through systemd-inhibit\./)).toBeTruthy();
  });

  it("keeps awake until a picked instant, eight hours ahead at first, and refuses one that has passed", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    try {
      const start = new Date(2026, 0, 5, 15, 0).getTime();
      vi.setSystemTime(start);
      host.invoke.mockResolvedValue(state([]));
      await mount(state([]));
      const keep = () => screen.getByRole("button", { name: "Keep awake" }) as HTMLButtonElement;
      fireEvent.click(screen.getByRole("button", { name: "Until…" }));
      expect(screen.getByRole("group", { name: "Keep awake until" })).toBeTruthy();
      await act(async () => fireEvent.click(keep()));
      expect(host.invoke).toHaveBeenCalledWith("keep_awake_once", { until: start + 8 * 3_600_000, off: false });
      expect(screen.queryByRole("group", { name: "Keep awake until" })).toBeNull();

      fireEvent.click(screen.getByRole("button", { name: "Until…" }));
      expect(keep().disabled).toBe(false);
      vi.setSystemTime(start + 9 * 3_600_000);
      act(() => void vi.advanceTimersByTime(30_000));
      expect(keep().disabled).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("takes a schedule's hours from the two time fields", async () => {
    host.invoke.mockResolvedValue(state([]));
    await mount(state([]));
    fireEvent.click(screen.getByRole("button", { name: "Add a schedule" }));
    const from = screen.getByRole("combobox", { name: "From" });
    fireEvent.change(from, { target: { value: "11pm" } });
    fireEvent.keyDown(from, { key: "Enter" });
    const to = screen.getByRole("combobox", { name: "To" });
    fireEvent.change(to, { target: { value: "23:00" } });
    fireEvent.keyDown(to, { key: "Enter" });
    expect(screen.getByText("The whole day.")).toBeTruthy();
    fireEvent.change(to, { target: { value: "6:30" } });
    fireEvent.keyDown(to, { key: "Enter" });
    expect(screen.getByText("Ends the next morning.")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    const settings = host.invoke.mock.calls.find(([command]) => command === "keep_awake_set")![1]!.settings as { schedules: Schedule[] };
    expect(settings.schedules[0]).toMatchObject({ start: "23:00", end: "06:30" });
  });
});
