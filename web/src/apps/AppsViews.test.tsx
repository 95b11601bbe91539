import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerEvent } from "../api/types";
import { fakeWorkspace, MEMBERS, Providers } from "../conversations/testWorkspace";
import type { AppsApi } from "./api";

// App and workspace events come from the stream; here the test sends them.
const listeners = vi.hoisted(() => ({ app: new Set<(e: ServerEvent) => void>(), workspace: new Set<(e: ServerEvent) => void>() }));
vi.mock("../api/events", () => ({
  onAppEvent: (l: (e: ServerEvent) => void) => (listeners.app.add(l), () => listeners.app.delete(l)),
  onWorkspaceEvent: (l: (e: ServerEvent) => void) => (listeners.workspace.add(l), () => listeners.workspace.delete(l)),
}));
const emitApp = (event: ServerEvent) => act(() => listeners.app.forEach((l) => l(event)));

import { AppFrame } from "./AppFrame";
import { AppMessageCard } from "./AppMessageCard";
import { AppsProvider, useApps } from "./AppsProvider";
import { AppData } from "./AppData";
import { AppView } from "./AppView";

function fakeApi(overrides: Partial<AppsApi> = {}) {
  return {
    list: vi.fn(() => Promise.resolve([{ id: "app1", name: "Tracker", roomId: "r1", visibility: "room", canManage: true }])),
    launch: vi.fn(() => Promise.resolve({ url: "http://apps.test/app1/index.html", env: "live" })),
    token: vi.fn(() => Promise.resolve({ token: "tok", expiresAt: "2030-01-01T00:00:00Z" })),
    decide: vi.fn(() => Promise.resolve({})),
    ...overrides,
  } as unknown as AppsApi & { list: ReturnType<typeof vi.fn>; decide: ReturnType<typeof vi.fn> };
}

function renderWith(api: AppsApi, children: React.ReactNode, features = ["apps"]) {
  const workspace = { ...fakeWorkspace({ features }), account: { server: "https://q.example.com", token: "t" } };
  return render(
    <Providers workspace={workspace}>
      <AppsProvider client={api}>{children}</AppsProvider>
    </Providers>,
  );
}

function Count() {
  const apps = useApps();
  return <p>{apps.loaded ? `${apps.apps.length} loaded` : "loading"}</p>;
}

afterEach(() => {
  listeners.app.clear();
  listeners.workspace.clear();
  vi.useRealTimers();
  document.documentElement.removeAttribute("data-theme");
});

describe("AppsProvider", () => {
  it("never asks a server without apps, and counts its empty list as loaded", async () => {
    const api = fakeApi();
    renderWith(api, <Count />, []);
    expect(await screen.findByText("0 loaded")).toBeInTheDocument();
    expect(api.list).not.toHaveBeenCalled();
  });

  it("drops a removed app at once and reloads once after a burst of changes", async () => {
    const api = fakeApi();
    renderWith(api, <Count />);
    expect(await screen.findByText("1 loaded")).toBeInTheDocument();
    vi.useFakeTimers();
    emitApp({ type: "app.removed", appId: "app1" });
    expect(screen.getByText("0 loaded")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(200));
    emitApp({ type: "app.changed", appId: "app1" });
    await act(() => vi.advanceTimersByTimeAsync(299));
    expect(api.list).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(api.list).toHaveBeenCalledTimes(2);
  });
});

describe("AppFrame", () => {
  beforeEach(() => {
    window.matchMedia ??= ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
  });

  const hello = (frame: HTMLIFrameElement) =>
    act(() => {
      window.dispatchEvent(new MessageEvent("message", { data: { quorvane: 1, type: "hello" }, origin: "null", source: frame.contentWindow }));
    });

  it("runs the app sandboxed and posts one theme message to each frame when the page turns dark", async () => {
    const api = fakeApi();
    renderWith(
      api,
      <>
        <AppFrame appId="app1" draft={false} versionId={null} title="Tracker" />
        <AppFrame appId="app1" draft={false} versionId={null} title="Tracker two" />
      </>,
    );
    const frames = [await screen.findByTitle("Tracker"), await screen.findByTitle("Tracker two")] as HTMLIFrameElement[];
    expect(frames[0]).toHaveAttribute("sandbox", "allow-scripts allow-forms");
    expect(frames[0]).toHaveAttribute("referrerpolicy", "no-referrer");
    const spies = frames.map((frame) => vi.spyOn(frame.contentWindow!, "postMessage"));
    for (const frame of frames) {
      fireEvent.load(frame);
      hello(frame);
    }
    await waitFor(() => spies.forEach((spy) => expect(spy).toHaveBeenCalledTimes(1)));
    expect(spies[0]!.mock.calls[0]![0]).toMatchObject({ type: "init", token: "tok" });

    await act(async () => {
      document.documentElement.setAttribute("data-theme", "dark");
      await Promise.resolve();
    });
    await waitFor(() => spies.forEach((spy) => expect(spy).toHaveBeenCalledTimes(2)));
    for (const spy of spies) expect(spy.mock.calls[1]![0]).toMatchObject({ type: "theme", theme: { mode: "dark" } });
  });

  it("closes the app when it loads another page, and reloading launches again", async () => {
    const api = fakeApi();
    renderWith(api, <AppFrame appId="app1" draft={false} versionId={null} title="Tracker" />);
    const frame = (await screen.findByTitle("Tracker")) as HTMLIFrameElement;
    fireEvent.load(frame);
    fireEvent.load(frame);
    expect(await screen.findByText("This app opened another page.")).toBeInTheDocument();
    expect(screen.queryByTitle("Tracker")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Reload the app" }));
    expect(await screen.findByTitle("Tracker")).toBeInTheDocument();
    expect(api.launch).toHaveBeenCalledTimes(2);
  });

  it("counts a load that comes as soon as the frame is in the page", async () => {
    const api = fakeApi();
    renderWith(api, <AppFrame appId="app1" draft={false} versionId={null} title="Tracker" />);
    // Loads dispatched the moment the frame appears, before the page's effects have run.
    await waitFor(() => {
      const frame = screen.getByTitle("Tracker");
      fireEvent.load(frame);
      fireEvent.load(frame);
    });
    expect(await screen.findByText("This app opened another page.")).toBeInTheDocument();
  });

  it("drops an earlier launch's answer and refuses an address that isn't http(s)", async () => {
    let first: (v: { url: string; env: "live" }) => void = () => undefined;
    const launch = vi.fn().mockImplementationOnce(() => new Promise((resolve) => (first = resolve))).mockResolvedValueOnce({ url: "javascript:alert(1)", env: "live" });
    const api = fakeApi({ launch } as Partial<AppsApi>);
    const view = renderWith(api, <AppFrame appId="app1" draft={false} versionId={null} title="Tracker" />);
    view.rerender(
      <Providers workspace={{ ...fakeWorkspace({ features: ["apps"] }), account: { server: "https://q.example.com", token: "t" } } as never}>
        <AppsProvider client={api}>
          <AppFrame appId="app1" draft versionId={null} title="Tracker" />
        </AppsProvider>
      </Providers>,
    );
    expect(await screen.findByText("This app's address can't be opened here.")).toBeInTheDocument();
    await act(async () => first({ url: "http://apps.test/old", env: "live" }));
    expect(screen.queryByTitle("Tracker")).toBeNull();
  });
});

describe("AppMessageCard", () => {
  const message = (app: Record<string, unknown>) =>
    ({ id: "m1", roomId: "r1", authorMemberId: "rev", kind: "message", body: "", createdAt: "2026-01-01T00:00:00Z", app }) as never;
  const request = { card: "publish_request", appId: "app1", appName: "Tracker", status: "open", requestId: "req1", versionId: "v3", note: "Adds a chart" };

  it.each([
    ["Publish", "publish", null],
    ["Decline", "decline", null],
  ])("%s with “Ask me every time” decides %s with standing %s", async (button, action, standing) => {
    const api = fakeApi();
    renderWith(api, <AppMessageCard message={message(request)} />);
    fireEvent.click(await screen.findByRole("button", { name: button }));
    await waitFor(() => expect(api.decide).toHaveBeenCalledWith("req1", action, standing));
  });

  it("says the viewer can't open an app missing from their list, with no buttons", async () => {
    const api = fakeApi({ list: vi.fn(() => Promise.resolve([])) } as Partial<AppsApi>);
    renderWith(api, <AppMessageCard message={message({ ...request, appId: "gone" })} />);
    expect(await screen.findByText("You can't open this app.")).toBeInTheDocument();
    expect(screen.queryByRole("button")).toBeNull();
    expect(screen.getByText(`${MEMBERS.rev!.displayName} asks to publish a new version`)).toBeInTheDocument();
  });
});

describe("AppMessageCard with parts of the wrong type", () => {
  const message = (app: unknown) => ({ id: "m1", roomId: "r1", authorMemberId: "rev", kind: "message", body: "", createdAt: "2026-01-01T00:00:00Z", app }) as never;

  it("draws a card whose name loses its direction controls and whose other parts aren't text", async () => {
    renderWith(fakeApi(), <AppMessageCard message={message({ card: "publish_request", appId: "app1", appName: "Track\u202Eer", status: "open", requestId: "req1", note: { text: "x" }, appIcon: 7, externalHosts: "all" })} />);
    expect(await screen.findByText("Tracker")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Publish" })).toBeInTheDocument();
  });

  it.each([
    ["an app name that isn't text", { card: "published", appId: "app1", appName: { html: "<b>x</b>" } }],
    ["a move request without its request", { card: "move_request", appId: "app1", appName: "Tracker", move: { kind: "move" } }],
    ["no card at all", "published"],
  ])("draws nothing for %s", (_, app) => {
    const { container } = renderWith(fakeApi(), <AppMessageCard message={message(app)} />);
    expect(container.querySelector(".qv-appcard")).toBeNull();
  });
});

describe("AppView", () => {
  it("shows an app never published as a draft nobody else sees, and goes back to the directory on Escape", async () => {
    const get = vi.fn(() => Promise.resolve({ id: "app1", name: "Tracker", roomId: "r1", visibility: "room", canManage: true, live: null, draftChanged: true, versions: [] }));
    const api = fakeApi({ get } as Partial<AppsApi>);
    const opened = vi.fn();
    window.addEventListener("quorvane:open-app", opened);
    renderWith(api, <AppView target={{ appId: "app1" }} />);
    expect(await screen.findByText("Nobody else sees it until it's published.", { exact: false })).toBeInTheDocument();
    expect(screen.getAllByText("Draft").some((el) => el.classList.contains("qv-appchip"))).toBe(true);
    await waitFor(() => expect(api.launch).toHaveBeenCalledWith("app1", { draft: true, versionId: null }));
    fireEvent.keyDown(window, { key: "Escape" });
    expect((opened.mock.calls[0]![0] as CustomEvent).detail).toEqual({ appId: null });
    window.removeEventListener("quorvane:open-app", opened);
  });
});

describe("AppData with names from the app's frame", () => {
  const app = {
    id: "app1",
    name: "Tracker",
    roomId: "r1",
    visibility: "room",
    canManage: true,
    live: { number: 1, versionId: "v1" },
    hasData: true,
    schema: { entities: { tasks: { label: "Tasks", titleField: "title", fields: { title: { type: "text", label: "Title" } } } } },
  } as const;
  const record = { id: "r1", data: { title: "Write the notes" } };

  it.each(["constructor", "__proto__", "toString", "hasOwnProperty"])("an open-record for the entity %s shows the app's own data", async (entity) => {
    const api = fakeApi({
      data: vi.fn(() => Promise.resolve(JSON.parse('{"views": [], "counts": {"live": {"tasks": 1, "constructor": {"x": 1}}}}'))),
      records: vi.fn(() => Promise.resolve({ records: [record], total: 1, nextCursor: null })),
      comments: vi.fn(() => Promise.resolve({ record, comments: [] })),
    } as Partial<AppsApi>);
    renderWith(api, <AppData app={app as never} initialRecord={{ entity, id: "r1" }} />);
    expect((await screen.findAllByText("Write the notes")).length).toBeGreaterThan(0);
    await waitFor(() => expect(api.records).toHaveBeenCalledWith("app1", expect.objectContaining({ entity: "tasks" })));
  });

  it.each<[unknown, string | null]>([
    [3, "3 records"],
    [undefined, null],
    ["3", null],
  ])("with a total of %j says %j of how many records there are", async (total, said) => {
    const api = fakeApi({
      data: vi.fn(() => Promise.resolve({ views: [], counts: { live: { tasks: 1 } } })),
      records: vi.fn(() => Promise.resolve({ records: [record], total, nextCursor: null })),
    } as unknown as Partial<AppsApi>);
    const { container } = renderWith(api, <AppData app={app as never} initialRecord={null} />);
    expect((await screen.findAllByText("Write the notes")).length).toBeGreaterThan(0);
    expect(container.querySelector(".qv-appdata__count")?.textContent?.trim() || null).toBe(said);
  });
});
