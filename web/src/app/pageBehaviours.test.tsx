import { act, fireEvent } from "@testing-library/react";
import { LANDED_AREAS } from "../workspace/landedAreas";
import { readStoredJson, writeStoredJson } from "../lib/storage";
import { installCodeCopy, installFileDrop, FILES_DROPPED_EVENT } from "./pageBehaviours";
import { MainWindow } from "./MainWindow";
import { renderWorkspace } from "../workspace/testHarness";
import { openSettings, setPendingSettingsTarget } from "../workspace/navigation";

// The workspace frame needs a workspace store; these tests look at the window's requests only.
vi.mock("../workspace/WorkspaceFrame", () => ({ Sidebar: () => null }));
vi.mock("../settings/SettingsPage", () => ({ default: () => null, SettingsPage: () => null }));

const copyText = vi.fn<(text: string) => Promise<boolean>>();
vi.mock("../lib/shell", async (original) => ({
  ...(await original<typeof import("../lib/shell")>()),
  copyText: (text: string) => copyText(text),
}));

describe("readStoredJson", () => {
  beforeEach(() => window.localStorage.clear());
  it.each([
    ["nothing stored", null, { a: 1 }, { a: 1 }],
    ["an empty text", "", [], []],
    ["text that isn't JSON", "{nope", 5, 5],
    ["an array where an object belongs", "[1,2]", { a: 1 }, { a: 1 }],
    ["an object where an array belongs", '{"0":1}', [], []],
    ["a string where a number belongs", '"7"', 5, 5],
    ["null where an object belongs", "null", { a: 1 }, { a: 1 }],
    ["a value of the right kind", '{"b":2}', { a: 1 }, { b: 2 }],
    ["anything with a null fallback", '"x"', null, "x"],
  ])("answers the fallback for %s", (_, stored, fallback, expected) => {
    if (stored !== null) window.localStorage.setItem("k", stored);
    expect(readStoredJson("k", fallback)).toEqual(expected);
  });

  it("applies a check and round-trips what it writes", () => {
    writeStoredJson("k", { width: 300 });
    expect(readStoredJson("k", { width: 0 }, (v) => typeof (v as { width: unknown }).width === "number")).toEqual({ width: 300 });
    writeStoredJson("k", { width: "wide" });
    expect(readStoredJson("k", { width: 0 }, (v) => typeof (v as { width: unknown }).width === "number")).toEqual({ width: 0 });
  });
});

describe("installFileDrop", () => {
  const dataTransfer = (types: string[], files: File[] = []) => ({ types, files, dropEffect: "none" });
  let stop = () => {};
  afterEach(() => stop());

  it("marks the page only for drags that carry files", () => {
    stop = installFileDrop(window);
    const root = document.documentElement;
    fireEvent.dragEnter(window, { dataTransfer: dataTransfer(["text/plain"]) });
    expect(root).not.toHaveAttribute("data-file-drag");
    fireEvent.dragEnter(window, { dataTransfer: dataTransfer(["Files"]) });
    fireEvent.dragEnter(window, { dataTransfer: dataTransfer(["Files"]) });
    fireEvent.dragLeave(window, { dataTransfer: dataTransfer(["Files"]), clientX: 50, clientY: 50 });
    expect(root).toHaveAttribute("data-file-drag", "1");
    fireEvent.dragLeave(window, { dataTransfer: dataTransfer(["Files"]), clientX: 50, clientY: 50 });
    expect(root).not.toHaveAttribute("data-file-drag");
  });

  it("hands dropped files on unless an element below handled the drop", () => {
    stop = installFileDrop(window);
    const seen = vi.fn();
    window.addEventListener(FILES_DROPPED_EVENT, seen);
    const file = new File(["x"], "notes.txt");
    const composer = document.createElement("div");
    document.body.append(composer);
    composer.addEventListener("drop", (event) => event.preventDefault(), { once: true });
    fireEvent.drop(composer, { dataTransfer: dataTransfer(["Files"], [file]) });
    expect(seen).not.toHaveBeenCalled();
    fireEvent.drop(composer, { dataTransfer: dataTransfer(["Files"], [file]) });
    expect(seen).toHaveBeenCalledTimes(1);
    expect((seen.mock.calls[0][0] as CustomEvent).detail).toMatchObject({ files: [file], target: composer, taken: false });
    window.removeEventListener(FILES_DROPPED_EVENT, seen);
    composer.remove();
  });
});

describe("installCodeCopy", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("copies a message code block and resets the button", async () => {
    copyText.mockResolvedValue(true);
    const stop = installCodeCopy(document);
    document.body.innerHTML =
      '<div class="qv-msgcode"><button class="qv-msgcode__copy">Copy</button><pre><code>npm test</code></pre></div>';
    const button = document.querySelector("button")!;
    await act(async () => fireEvent.click(button));
    expect(copyText).toHaveBeenCalledWith("npm test");
    expect(button).toHaveTextContent("Copied");
    expect(button).toHaveClass("qv-codeblock__copy--done");
    act(() => void vi.advanceTimersByTime(1800));
    expect(button).toHaveTextContent("Copy");
    expect(button).not.toHaveClass("qv-codeblock__copy--done");
    stop();
    document.body.innerHTML = "";
  });
});

describe("MainWindow requests", () => {
  const frame = () => document.querySelector(".qv-main")!;

  it("opens a conversation given as a bare id or as {id}, closing Settings", () => {
    renderWorkspace({ children: <MainWindow onAddServer={() => {}} /> });
    act(() => openSettings({ tab: "account" }));
    expect(frame()).toHaveAttribute("data-settings", "account");
    act(() => void window.dispatchEvent(new CustomEvent("quorvane:open-conversation", { detail: "c1" })));
    expect(frame()).not.toHaveAttribute("data-settings");
    expect(frame()).toHaveAttribute("data-open-conversation", "c1");
    act(() => void window.dispatchEvent(new CustomEvent("quorvane:open-conversation", { detail: { id: "c2" } })));
    expect(frame()).toHaveAttribute("data-open-conversation", "c2");
    act(() => void window.dispatchEvent(new CustomEvent("quorvane:open-conversation", { detail: {} })));
    expect(frame()).toHaveAttribute("data-open-conversation", "c2");
  });

  it("opens the profile with Ctrl+, once Settings is in the app, but keeps a Settings tab already open", () => {
    const was = LANDED_AREAS.settings;
    try {
      renderWorkspace({ children: <MainWindow onAddServer={() => {}} /> });
      LANDED_AREAS.settings = false;
      fireEvent.keyDown(window, { key: ",", ctrlKey: true });
      expect(frame()).not.toHaveAttribute("data-settings");
      LANDED_AREAS.settings = true;
      fireEvent.keyDown(window, { key: ",", ctrlKey: true });
      expect(frame()).toHaveAttribute("data-settings", "profile");
      act(() => openSettings({ tab: "agents" }));
      fireEvent.keyDown(window, { key: ",", metaKey: true });
      expect(frame()).toHaveAttribute("data-settings", "agents");
    } finally {
      LANDED_AREAS.settings = was;
    }
  });

  it("takes a remembered settings target once when it mounts", () => {
    setPendingSettingsTarget({ tab: "profile" });
    setPendingSettingsTarget({ tab: "account", accountSection: "ai-tools" });
    const first = renderWorkspace({ children: <MainWindow onAddServer={() => {}} /> });
    expect(frame()).toHaveAttribute("data-settings", "account");
    first.view.unmount();
    renderWorkspace({ children: <MainWindow onAddServer={() => {}} /> });
    expect(frame()).not.toHaveAttribute("data-settings");
  });
});
