import { fireEvent, render, screen } from "@testing-library/react";
import { ErrorBoundary } from "./ErrorBoundary";

const copyText = vi.fn<(text: string) => Promise<boolean>>(() => Promise.resolve(true));
vi.mock("../lib/shell", async (original) => ({
  ...(await original<typeof import("../lib/shell")>()),
  copyText: (text: string) => copyText(text),
}));

function Broken(): never {
  throw new Error("Cannot read properties of undefined (reading 'name')");
}

it("replaces a crashed tree with the recovery screen and copies the details", () => {
  const log = vi.spyOn(console, "error").mockImplementation(() => {});
  render(
    <ErrorBoundary>
      <Broken />
    </ErrorBoundary>,
  );
  const alert = screen.getByRole("alert");
  expect(alert).toHaveTextContent("Quorvane hit a problem drawing this screen");
  expect(alert).toHaveTextContent("Reload to carry on. Nothing you wrote is lost.");
  expect(alert).toHaveTextContent("Cannot read properties of undefined (reading 'name')");
  expect(log).toHaveBeenCalledWith("Quorvane crashed while drawing", expect.any(Error), expect.anything());
  fireEvent.click(screen.getByRole("button", { name: "Copy details" }));
  expect(copyText.mock.calls[0][0]).toMatch(/^Cannot read properties of undefined \(reading 'name'\)\nError: /);
  log.mockRestore();
});
