import { act, render } from "@testing-library/react";
import { useLayoutEffect, useState } from "react";
import { describe, expect, it } from "vitest";
import { useQuietState } from "./useQuietState";

// A component that measures after every commit and stores the answer, as the message list does.
function Measured({ renders, bump }: { renders: { count: number }; bump: { current: () => void } }) {
  const [tick, setTick] = useState(0);
  const [wide, setWide] = useQuietState(false);
  bump.current = () => setTick((n) => n + 1);
  renders.count += 1;
  useLayoutEffect(() => {
    setWide(tick > 100);
  });
  return <p>{wide ? "wide" : "narrow"}</p>;
}

describe("useQuietState", () => {
  // React's plain state draws such a component a second time after each update (its check for an
  // unchanged value is skipped while the last update's work is still on the component).
  it("an unchanged answer set after each commit costs no second pass", () => {
    const renders = { count: 0 };
    const bump = { current: () => undefined as void };
    render(<Measured renders={renders} bump={bump} />);
    const before = renders.count;
    for (let i = 0; i < 3; i++) act(() => bump.current());
    expect(renders.count - before).toBe(3);
  });

  it("still passes on a changed value", () => {
    const bump = { current: () => undefined as void };
    function Flip() {
      const [on, setOn] = useQuietState(false);
      bump.current = () => setOn(!on);
      return <p>{on ? "on" : "off"}</p>;
    }
    const { container } = render(<Flip />);
    act(() => bump.current());
    expect(container.textContent).toBe("on");
    act(() => bump.current());
    expect(container.textContent).toBe("off");
  });
});
