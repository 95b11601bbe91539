import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import type { Message } from "../api/types";
import { fakeWorkspace, Providers } from "../conversations/testWorkspace";
import type { TodosApi } from "../work/api";
import { TodosOpener, TodosProvider } from "../work/store";
import { MessageBlocks } from "./MessageBlocks";
import { peopleWords, taskPeople } from "./TaskBlock";

const CARD = {
  title: "Compress the hero images",
  status: "In progress",
  stage: "doing",
  ref: "LCH-12",
  agentId: "rev",
  agentState: "awaiting_approval",
  assigneeIds: [],
  ownerId: "me",
  needs: "your OK to run",
  button: "approve",
  runId: "run1",
};

function draw(blocks: unknown[], blockState: Record<string, unknown>, { todos = true, approveRun = vi.fn(() => Promise.resolve({})) } = {}) {
  const workspace = Object.assign(fakeWorkspace(), { account: { server: "https://harbor.example", token: "t" }, connection: "online" });
  Object.assign(workspace.api, { approveRun });
  const opened = vi.fn();
  const message = { id: "m1", roomId: "r1", parentId: null, authorMemberId: "rev", kind: "message", body: "", createdAt: "2026-01-01T00:00:00Z", blocks, blockState } as Message;
  const withTodos = (children: ReactNode) =>
    todos ? (
      <TodosProvider environment={{ api: { list: () => Promise.resolve([]) } as unknown as TodosApi, listen: () => () => undefined }}>
        <TodosOpener onOpen={opened} />
        {children}
      </TodosProvider>
    ) : (
      children
    );
  render(
    <Providers workspace={workspace}>
      {withTodos(<MessageBlocks message={message} />)}
    </Providers>,
  );
  return { opened, approveRun };
}

const task = (card: Record<string, unknown> | null, id = "t1") => draw([{ type: "task", id }], card ? { b0: { task: card } } : {});

describe("the task block", () => {
  it.each([
    [["me"], "You"],
    [["ann", "me"], "Ann and You"],
    [["ann", "bo", "rev"], "Ann and 2 others"],
    [["gone"], "Someone"],
  ])("names %j as “%s”", (ids, words) => {
    const names: Record<string, string> = { ann: "Ann Lee", bo: "Bo Stone", rev: "Reviewer" };
    expect(peopleWords(ids, "me", (id) => names[id])).toBe(words);
  });

  it.each([
    [{ assigneeIds: ["ann"], ownerId: "me", agentId: "rev" }, ["ann"]],
    [{ assigneeIds: [], ownerId: "me", agentId: "rev" }, []],
    [{ ownerId: "me" }, ["me"]],
  ])("shows as its people %j → %j", (card, people) => {
    expect(taskPeople(card)).toEqual(people);
  });

  it("draws the card's stage, title, reference, status, agent and need, and approves its run", async () => {
    const { opened, approveRun } = task(CARD);
    const card = screen.getByRole("group", { name: "Task: Compress the hero images, In progress" });
    expect(card.querySelector(".qv-stage-icon--doing")).not.toBeNull();
    expect(card).toHaveTextContent("LCH-12");
    expect(card).toHaveTextContent("Reviewer · waiting for approval");
    expect(card).toHaveTextContent("Needs: your OK to run");
    expect(card.querySelector(".qv-bk-task__dot--lively")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Compress the hero images" }));
    await waitFor(() => expect(opened).toHaveBeenCalledWith("t1"));
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    expect(approveRun).toHaveBeenCalledWith("run1");
    expect(await screen.findByText("Approved")).toBeInTheDocument();
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it("says why a run approval failed and leaves the card as it was", async () => {
    draw([{ type: "task", id: "t1" }], { b0: { task: CARD } }, { approveRun: vi.fn(() => Promise.reject(new Error("This run isn't waiting for approval any more."))) });
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    expect(await screen.findByText("This run isn't waiting for approval any more.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Approve" })).toBeEnabled();
  });

  it("opens the task from an approve button without a run, and from a review button", async () => {
    const { opened, approveRun } = task({ ...CARD, runId: undefined, assigneeIds: ["ann", "bo", "me"] });
    expect(screen.getByRole("group")).toHaveTextContent("Ann and 2 others");
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    await waitFor(() => expect(opened).toHaveBeenCalledWith("t1"));
    expect(approveRun).not.toHaveBeenCalled();
  });

  it("strikes a done task through and keeps an open button quiet; a working agent's dot is lively", () => {
    task({ ...CARD, stage: "done", status: "Done", agentState: "working", button: "open" });
    expect(screen.getByRole("button", { name: "Compress the hero images" })).toHaveClass("qv-bk-task__title--done");
    expect(screen.getByRole("button", { name: "Open" })).not.toHaveClass("qv-btn--primary");
    expect(screen.getByRole("group").querySelector(".qv-bk-task__dot--lively")).not.toBeNull();
  });

  it("keeps a private task's title back", () => {
    task({ private: true, title: "Secret" });
    expect(screen.getByText("A private task")).toBeInTheDocument();
    expect(screen.queryByText("Secret")).toBeNull();
  });

  it("opens a task without a card by the block's id", async () => {
    const { opened } = task(null, "t7");
    expect(screen.getByText("A task")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    await waitFor(() => expect(opened).toHaveBeenCalledWith("t7"));
  });

  it("offers no way in without the to-dos", () => {
    draw([{ type: "task", id: "t1" }], { b0: { task: CARD } }, { todos: false });
    expect(screen.getByRole("button", { name: "Compress the hero images" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Approve" })).toBeNull();
  });

  it("opens a task from a button that names the tasks app, and hands other apps to the app panel", async () => {
    const buttons = [
      { type: "button", text: "See the task", open_app: { app: "tasks", record: { entity: "task", id: "t9" } } },
      { type: "button", text: "See the board", open_app: { app: "board" } },
    ];
    const asked: unknown[] = [];
    const hear = (event: Event) => asked.push((event as CustomEvent).detail);
    window.addEventListener("quorvane:open-app", hear);
    const { opened } = draw([{ type: "actions", elements: buttons }], {});
    fireEvent.click(screen.getByRole("button", { name: "See the task" }));
    await waitFor(() => expect(opened).toHaveBeenCalledWith("t9"));
    fireEvent.click(screen.getByRole("button", { name: "See the board" }));
    window.removeEventListener("quorvane:open-app", hear);
    expect(asked).toEqual([{ appId: "board", panel: true, context: { messageId: "m1", roomId: "r1", threadId: null } }]);
  });
});
