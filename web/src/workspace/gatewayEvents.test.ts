import { describe, expect, it, vi } from "vitest";
import { applyServerEvent } from "./rules";
import { workspace } from "./rules.fixture";

const apply = (event: Record<string, unknown>) => applyServerEvent(workspace(), { type: "gateway.updated", ...event }, "me", "maya", false);

describe("gateway.updated", () => {
  it("takes a computer in as it reads it, without fields of the wrong type", () => {
    const next = apply({ gateway: { id: "gw9", name: "studio", online: true, waiting: "many", info: { hostname: "studio", runtimes: "all" } } });
    expect(next.gateways.gw9).toEqual({ id: "gw9", name: "studio", kind: "computer", online: true, info: { hostname: "studio" } });
  });

  it.each([
    ["no computer", {}],
    ["a computer without a name", { gateway: { id: "gw9", name: { text: "studio" } } }],
    ["a list", { gateway: [{ id: "gw9", name: "studio" }] }],
  ])("leaves the computers as they were for %s", (_, event) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const before = workspace();
    expect(applyServerEvent(before, { type: "gateway.updated", ...event }, "me", "maya", false).gateways).toBe(before.gateways);
  });
});
