// @vitest-environment jsdom
import { beforeAll, describe, expect, it, vi } from "vitest";

/** The one observer the bodies share; the test hands in its reports. */
class FakeResizeObserver {
  static only: FakeResizeObserver | null = null;
  watched = new Set<Element>();
  constructor(readonly report: (entries: ResizeObserverEntry[]) => void) {
    FakeResizeObserver.only = this;
  }
  observe(target: Element) {
    this.watched.add(target);
  }
  unobserve(target: Element) {
    this.watched.delete(target);
  }
  disconnect() {
    this.watched.clear();
  }
  send(target: Element) {
    this.report([{ target } as unknown as ResizeObserverEntry]);
  }
}

let bodySize: typeof import("./bodySize");
let farRows: typeof import("./farRows");

beforeAll(async () => {
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  bodySize = await import("./bodySize");
  farRows = await import("./farRows");
});

/** A group of rows holding one body. */
function groupWithBody() {
  const group = document.createElement("div");
  const content = document.createElement("div");
  content.className = bodySize.BODY_CONTENT_CLASS;
  group.append(content);
  document.body.append(group);
  return { group, content };
}

const box = { width: 800, height: 600 };

describe("watching message bodies for size changes", () => {
  it("measures a body again when the observer reports its size changed", () => {
    const { content } = groupWithBody();
    const measure = vi.fn();
    bodySize.watchBodySize(content, measure);
    const observer = FakeResizeObserver.only!;
    expect(observer.watched.has(content)).toBe(true);
    observer.send(content);
    expect(measure).toHaveBeenCalledTimes(1);
  });

  it("does not watch the bodies of a group set aside as far, and watches them again when it comes near", () => {
    const { group, content } = groupWithBody();
    bodySize.watchBodySize(content, vi.fn());
    const observer = FakeResizeObserver.only!;
    farRows.markGroup(group, true, box);
    expect(observer.watched.has(content)).toBe(false);
    farRows.markGroup(group, false, box);
    expect(observer.watched.has(content)).toBe(true);
  });

  it("leaves a body that goes into a far group unwatched until the group comes near", () => {
    const { group } = groupWithBody();
    farRows.markGroup(group, true, box);
    const content = document.createElement("div");
    content.className = bodySize.BODY_CONTENT_CLASS;
    group.append(content);
    bodySize.watchBodySize(content, vi.fn());
    const observer = FakeResizeObserver.only!;
    expect(observer.watched.has(content)).toBe(false);
    farRows.markGroup(group, false, box);
    expect(observer.watched.has(content)).toBe(true);
  });

  it("stops for good once the body is gone, wherever its group goes", () => {
    const { group, content } = groupWithBody();
    const measure = vi.fn();
    const stop = bodySize.watchBodySize(content, measure);
    const observer = FakeResizeObserver.only!;
    stop();
    expect(observer.watched.has(content)).toBe(false);
    farRows.markGroup(group, true, box);
    farRows.markGroup(group, false, box);
    expect(observer.watched.has(content)).toBe(false);
    observer.send(content);
    expect(measure).not.toHaveBeenCalled();
  });
});
