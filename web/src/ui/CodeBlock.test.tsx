import { act, fireEvent, render, screen } from "@testing-library/react";
import { ToastProvider } from "./toast";
import { CodeBlock, copiedText } from "./CodeBlock";

const copyText = vi.fn<(text: string) => Promise<boolean>>();
vi.mock("../lib/shell", () => ({ copyText: (text: string) => copyText(text) }));

describe("CodeBlock", () => {
  beforeEach(() => copyText.mockReset());

  it("marks bracketed parts and copies without the brackets", async () => {
    copyText.mockResolvedValue(true);
    const onCopy = vi.fn();
    const { container } = render(<CodeBlock lines={["quorvane login \\", "  --token [[TOKEN]]"]} onCopy={onCopy} />);
    expect(container.querySelector(".qv-codeblock__secret")).toHaveTextContent(/^TOKEN$/);
    const lines = container.querySelectorAll(".qv-codeblock__line");
    expect(lines[0]).not.toHaveClass("qv-codeblock__line--plain");
    expect(lines[1]).toHaveClass("qv-codeblock__line--plain");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    expect(copyText).toHaveBeenCalledWith("quorvane login \\\n  --token TOKEN");
    expect(onCopy).toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Copied" })).toHaveClass("qv-codeblock__copy--done");
  });

  it("says so in a danger toast when copying fails", async () => {
    copyText.mockResolvedValue(false);
    render(
      <ToastProvider>
        <CodeBlock lines={["echo hi"]} />
      </ToastProvider>,
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    expect(screen.getByText("Couldn't copy. Select it and copy it yourself.")).toBeInTheDocument();
  });

  it("strips every marker from the copied text", () => {
    expect(copiedText(["a [[b]] c [[d]]", "[[e"])).toBe("a b c d\ne");
  });
});
