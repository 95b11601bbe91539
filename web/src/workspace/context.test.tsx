import { act, render, screen } from "@testing-library/react";
import { memo, useState, type ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { WorkspaceContext, WorkspaceSourceContext, useOptionalWorkspace, type WorkspaceValue } from "./context";
import { useLatestSource } from "../lib/latestSource";

const valueNamed = (name: string) => ({ me: { id: "m1", displayName: name } }) as unknown as WorkspaceValue;

function Provider({ value, children }: { value: WorkspaceValue; children: ReactNode }) {
  const source = useLatestSource(value);
  return <WorkspaceSourceContext.Provider value={source}>{children}</WorkspaceSourceContext.Provider>;
}

function Reader({ label }: { label: string }) {
  const workspace = useOptionalWorkspace();
  return <span data-testid={label}>{workspace ? workspace.me.displayName : "none"}</span>;
}

/** Stands for the parts of a view that do not draw again with their parent. */
const Still = memo(function Still({ children }: { children: ReactNode }) {
  return <>{children}</>;
});

describe("the workspace handed to views", () => {
  it("reaches readers that do not draw again with their parent, all in the same change", () => {
    const tree = (value: WorkspaceValue) => (
      <Provider value={value}>
        <Still>
          <Reader label="a" />
          <Still>
            <Reader label="b" />
          </Still>
        </Still>
      </Provider>
    );
    const { rerender } = render(tree(valueNamed("Ada")));
    expect(screen.getByTestId("a").textContent).toBe("Ada");
    act(() => rerender(tree(valueNamed("Grace"))));
    expect(screen.getByTestId("a").textContent).toBe("Grace");
    expect(screen.getByTestId("b").textContent).toBe("Grace");
  });

  it("is a fixed value where there is no source, and nothing where there is neither", () => {
    render(
      <>
        <WorkspaceContext.Provider value={valueNamed("Preview")}>
          <Reader label="fixed" />
        </WorkspaceContext.Provider>
        <Reader label="outside" />
      </>,
    );
    expect(screen.getByTestId("fixed").textContent).toBe("Preview");
    expect(screen.getByTestId("outside").textContent).toBe("none");
  });

  it("never draws a reader with a newer workspace than the parent it is drawn with", () => {
    const seen: string[] = [];
    let redrawChild: () => void = () => {};
    function Child({ fromParent }: { fromParent: string }) {
      const [, setTick] = useState(0);
      redrawChild = () => setTick((tick) => tick + 1);
      const own = useOptionalWorkspace()!.me.displayName;
      seen.push(`${fromParent}/${own}`);
      return <span data-testid="child">{own}</span>;
    }
    const Parent = memo(function Parent() {
      return <Child fromParent={useOptionalWorkspace()!.me.displayName} />;
    });
    const tree = (value: WorkspaceValue) => (
      <Provider value={value}>
        <Parent />
      </Provider>
    );
    const { rerender } = render(tree(valueNamed("Ada")));
    // The child has a change of its own in the same pass as the new workspace.
    act(() => {
      rerender(tree(valueNamed("Grace")));
      redrawChild();
    });
    expect(screen.getByTestId("child").textContent).toBe("Grace");
    expect(seen.filter((pair) => pair.split("/")[0] !== pair.split("/")[1])).toEqual([]);
  });
});
