import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { Tabs } from "./frames";

function Harness() {
  const [value, setValue] = useState("b");
  return (
    <Tabs
      tabs={[
        { id: "a", label: "Alpha" },
        { id: "b", label: "Beta" },
        { id: "c", label: "Gamma" },
      ]}
      value={value}
      onChange={setValue}
    />
  );
}

describe("Tabs", () => {
  it("selects on click and reports the selected tab", () => {
    render(<Harness />);
    expect(screen.getByRole("tab", { name: "Beta" })).toHaveAttribute("aria-selected", "true");
    fireEvent.click(screen.getByRole("tab", { name: "Gamma" }));
    expect(screen.getByRole("tab", { name: "Gamma" })).toHaveClass("qv-tab--active");
  });

  it.each([
    ["ArrowRight", "Gamma"],
    ["ArrowLeft", "Alpha"],
    ["Home", "Alpha"],
    ["End", "Gamma"],
  ])("%s moves to %s and focuses it", (key, name) => {
    render(<Harness />);
    fireEvent.keyDown(screen.getByRole("tab", { name: "Beta" }), { key });
    const tab = screen.getByRole("tab", { name });
    expect(tab).toHaveAttribute("aria-selected", "true");
    expect(tab).toHaveFocus();
  });

  it("wraps round at the ends", () => {
    render(<Harness />);
    fireEvent.keyDown(screen.getByRole("tablist"), { key: "End" });
    fireEvent.keyDown(screen.getByRole("tablist"), { key: "ArrowRight" });
    expect(screen.getByRole("tab", { name: "Alpha" })).toHaveAttribute("aria-selected", "true");
  });
});
