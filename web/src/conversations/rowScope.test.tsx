import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { WorkspaceValue } from "../workspace/context";
import { MessageRowScope, useRowSelection } from "./rowScope";
import { MEMBERS, Providers, fakeWorkspace } from "./testWorkspace";

function AnnsName({ onSelect }: { onSelect: () => void }) {
  const {
    picked: [ann],
  } = useRowSelection((workspace) => {
    onSelect();
    return [workspace.state.members.ann?.displayName] as const;
  });
  return <span>{ann}</span>;
}

describe("row selections", () => {
  it("are asked again when a part rows read changes, not when only the lists of messages do", () => {
    const select = vi.fn();
    // One element throughout, as a list's rows are: it draws again only when the scope says so.
    const row = <AnnsName onSelect={select} />;
    const base = fakeWorkspace();
    const draw = (workspace: typeof base) => (
      <Providers workspace={workspace}>
        <MessageRowScope>{row}</MessageRowScope>
      </Providers>
    );
    const view = render(draw(base));
    select.mockClear();

    // An older page: new messages and a new "complete" flag, nothing a row shows.
    const paged = { ...base, state: { ...base.state, messages: new Map(), complete: { r1: true } } };
    act(() => view.rerender(draw(paged)));
    expect(select).not.toHaveBeenCalled();

    // A renamed member.
    const renamed = { ...paged, state: { ...paged.state, members: { ...MEMBERS, ann: { ...MEMBERS.ann, displayName: "Ann Kim" } } } };
    act(() => view.rerender(draw(renamed as unknown as typeof base)));
    expect(screen.getByText("Ann Kim")).toBeInTheDocument();
  });

  it.each<[string, (workspace: WorkspaceValue) => WorkspaceValue]>([
    ["me", (w) => ({ ...w, me: { ...w.me } })],
    ["the rooms", (w) => ({ ...w, rooms: [] })],
    ["the runs", (w) => ({ ...w, state: { ...w.state, runs: {} } })],
    ["the conversations", (w) => ({ ...w, state: { ...w.state, conversations: w.state.conversations.set("r2", { id: "r2", kind: "room", memberIds: [] }) } })],
    ["the archive", (w) => ({ ...w, state: { ...w.state, archived: {} } })],
    ["the computers", (w) => ({ ...w, state: { ...w.state, gateways: {} } })],
    ["the workspace's settings", (w) => ({ ...w, state: { ...w.state, workspace: { ...w.state.workspace } } })],
  ])("hear of a change to %s", (_, change) => {
    const select = vi.fn();
    const row = <AnnsName onSelect={select} />;
    const base = fakeWorkspace() as unknown as WorkspaceValue;
    const draw = (workspace: WorkspaceValue) => (
      <Providers workspace={workspace as unknown as ReturnType<typeof fakeWorkspace>}>
        <MessageRowScope>{row}</MessageRowScope>
      </Providers>
    );
    const view = render(draw(base));
    select.mockClear();
    act(() => view.rerender(draw(change(base))));
    expect(select).toHaveBeenCalled();
  });
});
