import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { DayPicker } from "./Pickers";

describe("the day field", () => {
  it("opens the calendar on the click that brings focus, keeping focus and selecting the text", async () => {
    const user = userEvent.setup();
    render(<DayPicker value={new Date(2026, 9, 21)} onChange={vi.fn()} aria-label="Due day" />);
    const field = screen.getByRole("combobox", { name: "Due day" });
    expect(screen.queryByRole("dialog", { name: "Choose due day" })).toBeNull();

    await user.click(field);
    expect(screen.getByRole("dialog", { name: "Choose due day" })).toBeTruthy();
    expect(document.activeElement).toBe(field);
    const input = field as HTMLInputElement;
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, input.value.length]);
  });

  it("leaves a field already focused as it is on a later click", async () => {
    const user = userEvent.setup();
    render(<DayPicker value={null} onChange={vi.fn()} />);
    const field = screen.getByRole("combobox", { name: "Day" });
    field.focus();
    await user.click(field);
    expect(screen.queryByRole("dialog", { name: "Choose day" })).toBeNull();
  });
});
