import { fireEvent, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { useWorkspace } from "./context";
import { useFramePanes } from "./framePanes";
import { renderWorkspace, room } from "./testHarness";
import { Sidebar } from "./WorkspaceFrame";

// The Files page and the to-do pane stand for every page and pane: each throws while drawing.
vi.mock("../files/FilesPage", () => ({
  FilesPage: () => {
    throw new Error("a page that can't be drawn");
  },
}));
vi.mock("../work/TodoPane", () => ({
  TodoPane: () => {
    throw new Error("a pane that can't be drawn");
  },
}));

const SENTENCE = "This part couldn't be shown.";

// Drawing the whole frame is slow on a busy machine; how long it takes is not what these check.
vi.setConfig({ testTimeout: 60_000 });
const LONG = { timeout: 15_000 };

function renderFrame() {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  return renderWorkspace({
    conversations: [room("general"), room("design")],
    children: <Sidebar openSettings={vi.fn()} onAddServer={vi.fn()} />,
  });
}

const sidebar = () => document.querySelector<HTMLElement>(".qv-frame")!;
const stageTitle = () => document.querySelector(".qv-stage .qv-paneheader h2");

describe("a page or pane that can't be drawn", () => {
  it("shows the sentence in the stage, and the sidebar still opens a conversation", async () => {
    renderFrame();
    fireEvent.click(await within(sidebar()).findByText("design", undefined, LONG));
    await vi.waitFor(() => expect(stageTitle()).toHaveTextContent("design"), LONG);

    fireEvent.click(within(sidebar()).getByText("Files"));
    const broken = await screen.findByText(SENTENCE, undefined, LONG);
    expect(broken.closest(".qv-stage")).not.toBeNull();
    expect(screen.queryByText("Quorvane hit a problem drawing this screen")).toBeNull();

    fireEvent.click(within(sidebar()).getByText("general"));
    await vi.waitFor(() => expect(stageTitle()).toHaveTextContent("general"), LONG);
    expect(screen.queryByText(SENTENCE)).toBeNull();
  });

  it("goes back to the conversation from the page's own button, and tries the page again when opened again", async () => {
    renderFrame();
    fireEvent.click(await within(sidebar()).findByText("design", undefined, LONG));
    fireEvent.click(within(sidebar()).getByText("Files"));
    fireEvent.click(await screen.findByRole("button", { name: "Go back" }, LONG));
    await vi.waitFor(() => expect(stageTitle()).toHaveTextContent("design"), LONG);
    fireEvent.click(within(sidebar()).getByText("Files"));
    expect(await screen.findByText(SENTENCE, undefined, LONG)).toBeInTheDocument();
  });

  it("shows the sentence in a pane, closes it with Close or Escape, and leaves what is beside it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    renderWorkspace({ children: <TodoPaneBeside /> });
    const pane = await screen.findByRole("complementary", { name: "To-do" }, LONG);
    expect(pane).toHaveTextContent(SENTENCE);
    expect(screen.getByText("The page beside it")).toBeInTheDocument();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("complementary", { name: "To-do" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Open another" }));
    fireEvent.click(within(await screen.findByRole("complementary", { name: "To-do" }, LONG)).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("complementary", { name: "To-do" })).toBeNull();
    expect(screen.getByText("The page beside it")).toBeInTheDocument();
  });
});

const nothing = () => undefined;

/** The to-dos page's side pane, as the frame places it. */
function TodoPaneBeside() {
  const ws = useWorkspace();
  const [open, setOpen] = useState<string | null>("t1");
  const { todoPane } = useFramePanes({
    ws,
    room: null,
    thread: null,
    setThread: nothing,
    page: "todos",
    overlay: false,
    flash: null,
    closeThread: nothing,
    setBring: nothing,
    todoOpen: open,
    setTodoOpen: setOpen,
    appPanel: null,
    setAppPanel: nothing,
    jump: nothing,
    openConversation: nothing,
  });
  return (
    <>
      <p>The page beside it</p>
      <button type="button" onClick={() => setOpen("t2")}>
        Open another
      </button>
      {todoPane}
    </>
  );
}
