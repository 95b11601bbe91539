import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { CommandResultPanel, type CommandResultPanelProps } from "./CommandViews";

function panel(outcome: unknown, busy = false) {
  const props = {
    outcome,
    busy,
    commands: [],
    context: {},
    onConfirm: vi.fn(),
    onChoose: vi.fn(),
    onClose: vi.fn(),
    onSendAsText: vi.fn(),
    onInsert: vi.fn(),
    onCancelRun: vi.fn(),
    onInsertText: vi.fn(),
    onCopy: vi.fn(),
  } as unknown as CommandResultPanelProps;
  const view = render(<CommandResultPanel {...props} />);
  return { props, view };
}

const ASKING: [string, unknown, string][] = [
  ["a preview", { kind: "preview", where: "#general", body: "@scout /review", note: "Runs Scout.", action: "Run", confirm: () => undefined }, "Before it posts"],
  ["a confirmation", { kind: "confirm", text: "Leave #general?", action: "Leave", confirm: () => undefined }, "Leave #general?"],
];

describe("steps that ask before they act", () => {
  it.each(ASKING)("%s confirms with its action and cancels with Cancel", (_name, outcome, label) => {
    const { props } = panel(outcome);
    const dialog = screen.getByRole("alertdialog", { name: label });
    const action = (outcome as { action: string }).action;
    fireEvent.click(screen.getByRole("button", { name: action }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect([props.onConfirm, props.onClose].map((fn) => (fn as ReturnType<typeof vi.fn>).mock.calls.length)).toEqual([1, 1]);
    expect(dialog).toBeTruthy();
  });

  it.each(ASKING)("%s holds both buttons while it runs", (_name, outcome) => {
    panel(outcome, true);
    const buttons = screen.getAllByRole("button") as HTMLButtonElement[];
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ["…", true],
      ["Cancel", true],
    ]);
  });
});
