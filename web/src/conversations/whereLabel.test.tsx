import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Conversation } from "../api/types";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { useWhereLabel } from "./activityRows";

function Where({ roomId }: { roomId: string }) {
  return <>{useWhereLabel(roomId)}</>;
}

function renderWhere(room: Partial<Conversation>) {
  const conversation = { id: "r1", kind: "room", name: "launch", memberIds: [], ...room } as Conversation;
  const ws = { state: { conversations: new Map([["r1", conversation]]), archived: {} } };
  return render(
    <WorkspaceContext.Provider value={ws as unknown as WorkspaceValue}>
      <Where roomId="r1" />
    </WorkspaceContext.Provider>,
  );
}

describe("where an Activity row's message lives", () => {
  it.each([
    ["a private room shows one lock, on its tile", true, 1],
    ["a public room shows none", false, 0],
  ])("%s", (_name, isPrivate, locks) => {
    const { container } = renderWhere({ private: isPrivate });
    expect(container.textContent).toContain("launch");
    expect(container.querySelectorAll(".qv-roomtile__lock")).toHaveLength(locks);
    expect(container.querySelectorAll(".qv-where > .qv-icon")).toHaveLength(0);
  });
});
