import { act, render, screen } from "@testing-library/react";
import { Component, type ReactNode } from "react";
import { loadedOnce, useLoaded, type Loaded } from "./useLoaded";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => ((resolve = ok), (reject = fail)));
  return { promise, resolve, reject };
}

class Boundary extends Component<{ children: ReactNode }, { error: string | null }> {
  state = { error: null as string | null };
  static getDerivedStateFromError(error: Error) {
    return { error: error.message };
  }
  render() {
    return this.state.error ? <p>failed: {this.state.error}</p> : this.props.children;
  }
}

function View({ code, enabled }: { code: Loaded<string>; enabled?: boolean }) {
  const text = useLoaded(code, enabled);
  return <p>{text ?? "opening"}</p>;
}

describe("code drawn once it has arrived", () => {
  it("loads when asked, draws the waiting view meanwhile, then what arrived", async () => {
    const arrival = deferred<string>();
    const start = vi.fn(() => arrival.promise);
    const code = loadedOnce(start);
    const { rerender } = render(<View code={code} enabled={false} />);
    expect(start).not.toHaveBeenCalled();
    rerender(<View code={code} />);
    expect(screen.getByText("opening")).toBeInTheDocument();
    await act(async () => arrival.resolve("the window"));
    expect(screen.getByText("the window")).toBeInTheDocument();
    expect(start).toHaveBeenCalledTimes(1);
  });

  it("draws code already in at the first drawing, with no waiting view", async () => {
    const code = loadedOnce(() => Promise.resolve("the frame"));
    await code.load();
    render(<View code={code} />);
    expect(screen.getByText("the frame")).toBeInTheDocument();
  });

  it("hands a failed load to the error boundary around it", async () => {
    const arrival = deferred<string>();
    const code = loadedOnce(() => arrival.promise);
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <Boundary>
        <View code={code} />
      </Boundary>,
    );
    await act(async () => arrival.reject(new Error("chunk missing")));
    expect(screen.getByText("failed: chunk missing")).toBeInTheDocument();
  });
});
