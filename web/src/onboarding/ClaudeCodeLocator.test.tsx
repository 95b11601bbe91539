import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ClaudeWhere, WslDistro } from "../computers/claude";
import { ClaudeCodeLocatorPanel, useClaudeCodeLocator } from "./ClaudeCodeLocator";

const distro = (name: string, fields: Partial<WslDistro> = {}): WslDistro => ({ name, state: "Running", wslVersion: 2, isDefault: false, probed: true, claudeVersion: null, signedIn: null, home: null, ...fields });
const report = (fields: Partial<ClaudeWhere> = {}): ClaudeWhere => ({ supported: true, selected: { where: "windows" }, saved: null, windows: null, distros: [], agentFolder: "C:\\Users\\ana\\.quorvane\\agents", ...fields });

function Harness({ where }: { where: Parameters<typeof useClaudeCodeLocator>[1] }) {
  const model = useClaudeCodeLocator(true, where);
  return <ClaudeCodeLocatorPanel {...model} variant="settings" />;
}

describe("the Claude Code locator", () => {
  it("looks fully when the quick look found nothing but skipped stopped distributions", async () => {
    const where = vi.fn(async ({ quick }: { quick?: boolean } = {}) =>
      quick ? report({ distros: [distro("Ubuntu", { probed: false })] }) : report({ distros: [distro("Ubuntu", { claudeVersion: "2.1.0", signedIn: true })] }),
    );
    render(<Harness where={where as never} />);
    expect(await screen.findByText(/WSL \(Ubuntu\) · Claude Code 2\.1\.0 · signed in/)).toBeInTheDocument();
    expect(where.mock.calls.map((c) => c[0])).toEqual([{ quick: true }, { quick: false }]);
    expect(screen.getByText("New agents get their folders in C:\\Users\\ana\\.quorvane\\agents.")).toBeInTheDocument();
  });

  it("sends the picked place and shows the new report", async () => {
    const both = (selected: ClaudeWhere["selected"]) =>
      report({ selected, windows: { version: "2.0.1", signedIn: true }, distros: [distro("Debian", { claudeVersion: "2.1.0", signedIn: false })] });
    const where = vi.fn(async ({ choose }: { choose?: unknown } = {}) => (choose ? both(choose as ClaudeWhere["selected"]) : both({ where: "windows" })));
    render(<Harness where={where as never} />);
    fireEvent.click(await screen.findByRole("radio", { name: /WSL \(Debian\)/ }));
    await waitFor(() => expect(screen.getByRole("radio", { name: /WSL \(Debian\)/ })).toHaveAttribute("aria-checked", "true"));
    expect(where).toHaveBeenLastCalledWith({ choose: { where: "wsl", distro: "Debian" }, quick: true });
  });

  it.each([
    ["nothing outside Windows", null, null],
    ["nothing found anywhere", report({ distros: [distro("Ubuntu")] }), "Claude Code wasn't found on Windows or in WSL."],
  ])("with %s", async (_name, answer, text) => {
    const { container } = render(<Harness where={(async () => answer) as never} />);
    await act(async () => {});
    if (text) expect(screen.getByText(text)).toBeInTheDocument();
    else expect(container).toBeEmptyDOMElement();
  });
});
