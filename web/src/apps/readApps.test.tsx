import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { fakeWorkspace, Providers } from "../conversations/testWorkspace";
import { appAnswer, launchAnswer, movePreviewAnswer, readApp, readAppData, readApps, readComments, viewAnswer, type AppsApi } from "./api";
import { AppsNavItem } from "./AppsNavItem";
import { AppsProvider } from "./AppsProvider";

const app = {
  id: "app1",
  name: "Tracker",
  description: "Bugs by week",
  icon: "bug:plum",
  roomId: "r1",
  visibility: "workspace",
  pinned: true,
  createdBy: "maya",
  updatedAt: "2025-03-01T10:00:00.000Z",
  archivedAt: null,
  canManage: true,
  live: { number: 2, versionId: "v2" },
  draftChanged: false,
  pendingRequestId: null,
  hasData: true,
  versions: [{ id: "v2", number: 2, status: "live", restoredFrom: null, publishedAt: "t", publishedBy: "maya", createdAt: "t", createdBy: "scout", note: "Faster", files: 3, size: 2048 }],
  activity: [{ id: "act1", actorId: "maya", text: "published v2", at: "t" }],
  networkAllow: ["https://api.example.com"],
  grants: [{ id: "g1", agentId: "scout", expiresAt: null, grantedBy: "maya" }],
};

describe("readApp", () => {
  it("keeps every field of an app as the server sends it", () => {
    expect(readApp(app)).toEqual(app);
  });

  it.each([
    ["a number", 42],
    ["an object", { html: "<b>x</b>" }],
    ["a list", ["Tracker"]],
    ["null", null],
  ])("leaves out an app whose name or id is %s", (_, odd) => {
    expect(readApp({ ...app, name: odd })).toBeNull();
    expect(readApp({ ...app, id: odd })).toBeNull();
  });

  it("leaves out fields of the wrong type and the lines it can't read", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const read = readApp({
      ...app,
      icon: 42,
      description: { a: 1 },
      visibility: "everyone",
      pinned: "yes",
      live: { number: "2" },
      versions: [{ status: "live" }, { id: "v1", status: "gone", files: "3" }],
      activity: "lots",
      networkAllow: [5, "https://ok.example"],
      grants: [{ id: "g2" }],
      schema: { entities: { __proto__: { fields: {} }, tasks: { fields: { title: { type: "text" }, odd: { type: 4 } } } } },
    })!;
    expect(read).not.toHaveProperty("icon");
    expect(read).not.toHaveProperty("description");
    expect(read).not.toHaveProperty("pinned");
    expect(read).not.toHaveProperty("activity");
    expect(read.visibility).toBe("room");
    expect(read.live).toBeNull();
    expect(read.versions).toEqual([{ id: "v1", status: "draft", createdAt: "" }]);
    expect(read.networkAllow).toEqual(["https://ok.example"]);
    expect(read.grants).toEqual([]);
    expect(Object.keys(read.schema!.entities.tasks!.fields)).toEqual(["title"]);
  });

  it("takes __proto__ and constructor as plain ids and names, and drops direction controls from names", () => {
    for (const id of ["__proto__", "constructor"]) {
      const read = readApp(JSON.parse(JSON.stringify({ ...app, id, name: id })));
      expect(read).toMatchObject({ id, name: id });
      expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
    }
    expect(readApp(JSON.parse('{"id":"a","name":"x","__proto__":{"canManage":true}}'))?.canManage).toBeUndefined();
    expect(readApp({ ...app, name: "Pay\u202Efdp.exe" })?.name).toBe("Payfdp.exe");
  });

  it("drops from a list what it can't read, and reads 100,000 apps", () => {
    const told = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readApps([app, { id: "x" }, null]).map((a) => a.id)).toEqual(["app1"]);
    expect(told.mock.calls.filter(([line]) => String(line).includes("an app "))).toHaveLength(1);
    told.mockRestore();
    expect(readApps(Array.from({ length: 100_000 }, (_, i) => ({ id: `a${i}`, name: `App ${i}`, icon: "bug" })))).toHaveLength(100_000);
  });

  it("fails a call whose answer isn't an app with a sentence", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => appAnswer([app])).toThrow("The server's answer couldn't be read.");
  });
});

describe("an app's other answers", () => {
  it("read saved views, counts by entity without a prototype, comments, a move's preview and a launch", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const view = { id: "v1", entity: "tasks", name: "Open", kind: "board", config: { filter: [{ field: "done", op: "eq", value: false }, { field: 3, op: "eq" }], groupBy: "owner", dateField: null } };
    const data = readAppData({ views: [view, { entity: "x" }], counts: { live: JSON.parse('{"tasks":3,"__proto__":2,"odd":"4"}'), preview: "none" } });
    expect(data.views).toEqual([{ ...view, config: { ...view.config, filter: [{ field: "done", op: "eq", value: false }] } }]);
    expect(data.counts.live.tasks).toBe(3);
    expect(Object.hasOwn(data.counts.live, "__proto__")).toBe(true);
    expect(data.counts.live.odd).toBe(0);
    expect(Object.keys(data.counts.preview)).toEqual([]);
    expect(viewAnswer({ entity: "tasks", name: "All", config: "none" })).toEqual({ entity: "tasks", name: "All", kind: "table", config: { filter: [], groupBy: null, dateField: null } });
    expect(readComments([{ id: "c1", authorId: "maya", body: "ok", at: "t" }, { id: "c2", body: 5 }])).toEqual([{ id: "c1", authorId: "maya", body: "ok", at: "t" }]);
    expect(movePreviewAnswer({ to: { id: "r2", label: "#ops" }, gain: [{ name: "Theo" }, { name: 1 }], lose: "all", records: "9", visibilityAfter: "room", pausesAutomations: 1 })).toEqual({
      to: { id: "r2", label: "#ops" },
      gain: [{ name: "Theo" }],
      lose: [],
      records: 0,
      visibilityAfter: "room",
      pausesAutomations: 1,
    });
    expect(launchAnswer({ url: "http://apps.test/a/index.html", env: "preview" })).toEqual({ url: "http://apps.test/a/index.html", env: "preview" });
    expect(() => launchAnswer({ url: 5 })).toThrow("The server's answer couldn't be read.");
  });
});

describe("the sidebar's pinned apps", () => {
  it("draw when the server sends apps with icons and names of the wrong type", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const apps = readApps([
      { id: "a1", name: "Tracker", pinned: true, icon: 42 },
      { id: "a2", name: { html: "<b>x</b>" }, pinned: true },
      { id: "a3", name: "Digest", pinned: true, icon: { glyph: "bug" } },
    ]);
    const client = { list: vi.fn(() => Promise.resolve(apps)) } as unknown as AppsApi;
    const workspace = { ...fakeWorkspace({ features: ["apps"] }), account: { server: "https://q.example.com", token: "t" } };
    render(
      <Providers workspace={workspace}>
        <AppsProvider client={client}>
          <AppsNavItem />
        </AppsProvider>
      </Providers>,
    );
    expect(await screen.findByText("Digest")).toBeInTheDocument();
    expect(screen.getByText("Tracker")).toBeInTheDocument();
  });
});
