import { describe, expect, it, vi } from "vitest";
import { forwardKeys, mirrorDocument } from "./ownWindow";
import { clampPosition, gridColumns, pickScreenLayout } from "./stageRules";
import type { VideoFeed } from "./media";

describe("the in-page window's place", () => {
  it("keeps a far stored position inside a 1280 x 800 page", () => {
    expect(clampPosition({ right: 5000, bottom: 5000 }, { width: 520, height: 400 }, { width: 1280, height: 800 })).toEqual({ right: 744, bottom: 384 });
    expect(clampPosition({ right: -30, bottom: 2 }, { width: 520, height: 400 }, { width: 1280, height: 800 })).toEqual({ right: 16, bottom: 16 });
  });
});

describe("the stage's layout", () => {
  const screen = (sid: string, local = false): VideoFeed => ({ memberId: sid, source: "screen", sid, local });
  it("keeps the newest screen of the others big when the user shares too", () => {
    const screens = [screen("a"), screen("b"), screen("mine", true)];
    const picked = pickScreenLayout(screens, { kind: "auto" }, ["a", "b", "mine"]);
    expect(picked.big.map((s) => s.sid)).toEqual(["b"]);
    expect(picked.small.map((s) => s.sid)).toEqual(["a", "mine"]);
    expect(pickScreenLayout(screens, { kind: "all" }, []).big).toHaveLength(3);
    expect(pickScreenLayout(screens, { kind: "one", sid: "a" }, []).big.map((s) => s.sid)).toEqual(["a"]);
  });

  it.each([
    [1, false, 1],
    [4, false, 2],
    [5, false, 3],
    [5, true, 3],
    [8, true, 4],
    [12, false, 3],
  ])("%d tiles take %s columns (expanded %s)", (count, expanded, columns) => expect(gridColumns(count, expanded)).toBe(columns));
});

describe("the own window", () => {
  it("mirrors the main page's stylesheets and attributes, and keeps them current", async () => {
    const child = document.implementation.createHTMLDocument("child");
    const style = document.createElement("style");
    style.textContent = ".a { color: red }";
    document.head.appendChild(style);
    document.documentElement.setAttribute("data-theme", "dark");
    const stop = mirrorDocument(child);
    expect(child.head.querySelector("style")?.textContent).toBe(".a { color: red }");
    expect(child.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(child.body.classList.contains("hw-own-body")).toBe(true);

    const added = document.createElement("style");
    added.textContent = ".b { color: blue }";
    document.head.appendChild(added);
    style.textContent = ".a { color: green }";
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([...child.head.querySelectorAll("style")].map((s) => s.textContent)).toEqual([".a { color: green }", ".b { color: blue }"]);
    style.remove();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(child.head.querySelectorAll("style")).toHaveLength(1);
    stop();
    added.remove();
  });

  it("forwards Ctrl+Shift+Space to the main window's shortcuts", () => {
    const child = new EventTarget() as unknown as Window;
    const main = new EventTarget() as unknown as Window;
    const heard = vi.fn((event: Event) => event.preventDefault());
    main.addEventListener("keydown", heard);
    const stop = forwardKeys(child, main);
    const press = new KeyboardEvent("keydown", { key: " ", code: "Space", ctrlKey: true, shiftKey: true, cancelable: true });
    child.dispatchEvent(press);
    expect(heard).toHaveBeenCalledTimes(1);
    expect((heard.mock.calls[0]![0] as KeyboardEvent).code).toBe("Space");
    expect(press.defaultPrevented).toBe(true);
    child.dispatchEvent(new KeyboardEvent("keydown", { key: "a", ctrlKey: true }));
    expect(heard).toHaveBeenCalledTimes(1);
    stop();
  });
});
