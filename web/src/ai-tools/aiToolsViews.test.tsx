import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import type { TokenList } from "./apiTokensApi";
import { PersistentMap } from "../lib/persistentMap";

const api = {
  mine: vi.fn<() => Promise<TokenList>>(),
  create: vi.fn(),
  revoke: vi.fn(),
  workspace: vi.fn(),
  setEnabled: vi.fn(),
  revokeAny: vi.fn(),
};

vi.mock("./apiTokensApi", async (importOriginal) => ({ ...(await importOriginal<object>()), useApiTokensApi: () => api }));

const { ConnectAiToolsSection } = await import("./ConnectAiToolsSection");
const { NewTokenDialog } = await import("./ApiTokensSection");

const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen", role: "member" };
const ROOM = { id: "r1", kind: "room", name: "release", private: false, memberIds: ["maya"] };
const OTHER = { id: "r2", kind: "room", name: "design", private: true, memberIds: ["maya"] };

function show(ui: React.ReactNode, features: string[] = ["api-tokens"]) {
  const value = {
    me: MAYA,
    account: { server: "https://harbor.example", token: "t" },
    state: { workspace: { id: "w1", name: "Harbor Lab", capabilities: { features } }, conversations: PersistentMap.from({ r1: ROOM, r2: OTHER }), members: { maya: MAYA } },
    agents: [],
    canUseAgent: () => true,
    member: (id: string) => (id === "maya" ? MAYA : undefined),
  } as unknown as WorkspaceValue;
  return render(
    <ToastProvider>
      <WorkspaceContext.Provider value={value}>{ui}</WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

beforeEach(() => {
  vi.clearAllMocks();
  api.mine.mockResolvedValue({ enabled: true, tokens: [] });
});

describe("the connect guide", () => {
  it.each([
    ["without the feature", [], { enabled: true, tokens: [] }, "This needs a newer Quorvane server."],
    ["with tokens turned off", ["api-tokens"], { enabled: false, tokens: [] }, "A workspace owner turned API tokens off here, so apps can't sign in to Harbor Lab for now."],
    ["with tokens on", ["api-tokens"], { enabled: true, tokens: [] }, "Nothing yet. Once an app signs in with a token below, it shows here."],
  ])("%s", async (_n, features, list, text) => {
    api.mine.mockResolvedValue(list);
    await act(async () => {
      show(<ConnectAiToolsSection />, features);
    });
    expect(screen.getByText(text, { exact: false })).toBeTruthy();
    expect(api.mine).toHaveBeenCalledTimes(features.length > 0 ? 1 : 0);
  });

  it("the instruction follows the room until edited, and Start over brings it back", async () => {
    await act(async () => {
      show(<ConnectAiToolsSection />);
    });
    const text = () => (screen.getByRole("textbox", { name: "Instruction for your assistant" }) as HTMLTextAreaElement).value;
    const room = screen.getByRole("combobox", { name: /Room for the project's updates/ });
    fireEvent.change(room, { target: { value: "r1" } });
    expect(text()).toContain("### Updates on release");
    fireEvent.change(screen.getByRole("textbox", { name: "Instruction for your assistant" }), { target: { value: "My own words" } });
    fireEvent.change(room, { target: { value: "r2" } });
    expect(text()).toBe("My own words");
    fireEvent.click(screen.getByRole("button", { name: "Start over" }));
    expect(text()).toContain("(#design is private)");
    expect(screen.queryByRole("button", { name: "Start over" })).toBeNull();
  });
});

describe("the issued token", () => {
  it("is shown once, can't be closed by Escape, and Done closes it", async () => {
    api.create.mockResolvedValue({ token: { id: "t1", name: "Laptop", access: "write", areas: ["rooms", "messages"], state: "active", hint: "ab12" }, secret: "qvp_secret-text" });
    const onClose = vi.fn();
    const onMade = vi.fn();
    show(<NewTokenDialog onClose={onClose} onMade={onMade} />);
    fireEvent.change(screen.getByRole("textbox", { name: "Name" }), { target: { value: "  Laptop " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Make token" })));
    expect(api.create).toHaveBeenCalledWith(expect.objectContaining({ name: "Laptop", access: "write", areas: [] }));
    expect(onMade).toHaveBeenCalled();
    expect(screen.getByText("qvp_secret-text")).toBeTruthy();
    expect(screen.getByText("“Laptop” is ready: read and write · rooms, messages.", { exact: false })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(onClose).toHaveBeenCalled();
  });

  it("keeps the dialog and says why when making fails", async () => {
    api.create.mockRejectedValue(new Error("A workspace owner turned API tokens off here."));
    show(<NewTokenDialog onClose={vi.fn()} onMade={vi.fn()} preset={{ name: "Codex on box", access: "write", areas: ["rooms"], days: 90 }} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Make token" })));
    expect(screen.getByText("A workspace owner turned API tokens off here.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Make token" })).toBeTruthy();
  });
});
