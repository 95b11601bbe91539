import { afterEach, describe, expect, it, vi } from "vitest";
import { huddlesApi, keepAliveLeave } from "./api";

function capture() {
  const calls: { url: string; method: string; body: unknown; headers: Record<string, string>; keepalive?: boolean }[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init: RequestInit) => {
      calls.push({ url, method: init.method ?? "GET", body: init.body ? JSON.parse(String(init.body)) : undefined, headers: init.headers as Record<string, string>, keepalive: init.keepalive });
      return Promise.resolve(new Response("{}", { status: 200, headers: { "Content-Type": "application/json" } }));
    }),
  );
  return calls;
}

afterEach(() => vi.unstubAllGlobals());

describe("huddlesApi", () => {
  const api = huddlesApi("https://harbor.example", "tok", "w1");
  it.each([
    ["list", () => api.list(), "GET", "/api/huddles", undefined],
    ["history without a cursor", () => api.history(), "GET", "/api/huddles/history", undefined],
    ["history with a spaced id", () => api.history("h 1"), "GET", "/api/huddles/history?before=h%201", undefined],
    ["start", () => api.start("room 1"), "POST", "/api/huddles", { roomId: "room 1", client: "desktop" }],
    ["join", () => api.join("h/1"), "POST", "/api/huddles/h%2F1/join", { client: "desktop" }],
    ["leave", () => api.leave("h1"), "POST", "/api/huddles/h1/leave", {}],
    ["invite", () => api.invite("h1", ["a", "b"]), "POST", "/api/huddles/h1/people", { memberIds: ["a", "b"] }],
    ["notes from the start", () => api.notes("h1"), "GET", "/api/huddles/h1/notes", undefined],
    ["notes after 7", () => api.notes("h1", 7), "GET", "/api/huddles/h1/notes?after=7", undefined],
    ["remove an agent", () => api.removeAgent("h1", "ag 1"), "DELETE", "/api/huddles/h1/agents/ag%201", undefined],
    ["lock", () => api.lock("h1", true), "POST", "/api/huddles/h1/lock", { locked: true }],
    ["settings", () => api.saveSettings({ enabled: false }), "PUT", "/api/workspace/settings/huddles", { enabled: false }],
  ])("%s", async (_name, call, method, path, body) => {
    const calls = capture();
    await call();
    expect(calls[0]).toMatchObject({ url: `https://harbor.example${path}`, method });
    expect(calls[0]!.body).toEqual(body);
    expect(calls[0]!.headers["X-Workspace-Id"]).toBe("w1");
  });

  it("leaves with a keep-alive request that carries the token and workspace, and never fails", () => {
    const calls = capture();
    keepAliveLeave("https://harbor.example", "tok", "w1", "h 1");
    expect(calls[0]).toEqual({
      url: "https://harbor.example/api/huddles/h%201/leave",
      method: "POST",
      body: {},
      keepalive: true,
      headers: { Authorization: "Bearer tok", "X-Workspace-Id": "w1", "Content-Type": "application/json" },
    });
    vi.stubGlobal("fetch", () => Promise.reject(new Error("offline")));
    expect(() => keepAliveLeave("https://harbor.example", "tok", null, "h1")).not.toThrow();
  });
});
