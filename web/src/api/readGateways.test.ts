import { describe, expect, it, vi } from "vitest";
import { issuedGatewayAnswer, readGateway, readGateways } from "./readGateways";

const good = {
  id: "g1",
  name: "theo-laptop",
  kind: "server",
  online: true,
  ownerMemberId: "theo",
  alwaysOn: true,
  alwaysOnSetting: null,
  workspaceOwned: false,
  lastSeenAt: "2025-03-01T10:00:00.000Z",
  connectedAt: null,
  tokenCreatedAt: "2025-02-01T10:00:00.000Z",
  waiting: 2,
  info: {
    version: "0.9.4",
    install: "npm",
    hostname: "theo-laptop",
    platform: "darwin",
    inWsl: { distro: "Ubuntu" },
    alwaysOn: true,
    claudeCodeVersion: "2.1.0",
    codexVersion: "0.58.0",
    workRoot: "/srv/work",
    historyImport: true,
    runtimes: [
      { runtime: "claude-code", version: "2.1.4", signedIn: true, models: [], visible: true, contract: { profiles: ["shared"] } },
      {
        runtime: "acp",
        version: "1",
        acpAgents: [{ preset: "gemini", name: "Gemini CLI", command: "gemini", args: ["--acp"], path: "/bin/gemini", capabilities: { agentName: "gemini", resume: false, models: ["pro"] } }],
      },
    ],
  },
};

describe("readGateway", () => {
  it("keeps every field of a computer as the server sends it", () => {
    expect(readGateway(good)).toEqual(good);
  });

  it.each([
    ["a number", 42],
    ["an object", { html: "<b>x</b>" }],
    ["a list", ["g1"]],
    ["null", null],
    ["an empty text", ""],
  ])("leaves out a computer whose id is %s", (_, id) => {
    expect(readGateway({ ...good, id })).toBeNull();
  });

  it.each([
    ["a number", 42],
    ["an object", { html: "<b>x</b>" }],
    ["a list", ["laptop"]],
    ["null", null],
  ])("leaves out a computer whose name is %s", (_, name) => {
    expect(readGateway({ ...good, name })).toBeNull();
  });

  it.each([
    ["kind", 7, "computer"],
    ["online", "yes", false],
  ])("reads a %s of the wrong type as its default", (field, value, expected) => {
    expect(readGateway({ ...good, [field]: value })?.[field as "kind"]).toBe(expected);
  });

  it.each(["ownerMemberId", "alwaysOn", "alwaysOnSetting", "workspaceOwned", "lastSeenAt", "connectedAt", "tokenCreatedAt", "waiting"])(
    "leaves out a %s of the wrong type",
    (field) => {
      for (const odd of [{ a: 1 }, [1], field === "waiting" ? "3" : 3]) {
        expect(readGateway({ ...good, [field]: odd })).not.toHaveProperty(field);
      }
    },
  );

  it("keeps of a computer's own report only the fields of the right type", () => {
    const info = {
      version: 9,
      hostname: { x: 1 },
      platform: ["linux"],
      inWsl: "yes",
      alwaysOn: "true",
      historyImport: 1,
      runtimes: [null, { runtime: 5 }, { runtime: "codex", version: 1, models: "gpt", signedIn: "no", contract: "all", acpAgents: [{ preset: "x" }, 4] }],
      extra: "<script>",
    };
    expect(readGateway({ ...good, info })?.info).toEqual({ runtimes: [{ runtime: "codex", acpAgents: [] }] });
    expect(readGateway({ ...good, info: "laptop" })).not.toHaveProperty("info");
  });

  it("takes __proto__ and constructor as plain ids and names, changing no prototype", () => {
    for (const id of ["__proto__", "constructor"]) {
      const gateway = readGateway(JSON.parse(JSON.stringify({ ...good, id, name: id, ownerMemberId: id })));
      expect(gateway).toMatchObject({ id, name: id, ownerMemberId: id });
      expect(Object.getPrototypeOf(gateway)).toBe(Object.prototype);
    }
    const poisoned = readGateway(JSON.parse('{"id":"g2","name":"x","__proto__":{"online":true},"info":{"__proto__":{"hostname":"evil"}}}'));
    expect(poisoned?.online).toBe(false);
    expect(poisoned?.info?.hostname).toBeUndefined();
  });

  it("drops direction controls from a computer's name", () => {
    expect(readGateway({ ...good, name: "lap\u202Etop" })?.name).toBe("laptop");
  });
});

describe("readGateways", () => {
  it("drops what it can't read and tells it once", () => {
    const told = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readGateways([good, { id: 1 }, "g", null, { ...good, id: "g2" }]).map((g) => g.id)).toEqual(["g1", "g2"]);
    expect(readGateways({ gateways: [good] })).toEqual([]);
    expect(told.mock.calls.filter(([line]) => String(line).includes("a computer "))).toHaveLength(1);
    told.mockRestore();
  });

  it("reads a list of 100,000 computers", () => {
    const many = Array.from({ length: 100_000 }, (_, i) => ({ id: `g${i}`, name: `box ${i}`, online: i % 2 === 0 }));
    expect(readGateways(many)).toHaveLength(100_000);
  });
});

describe("issuedGatewayAnswer", () => {
  it("reads a new computer and its token, and fails with a sentence when either can't be read", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const issued = { gateway: good, token: "qv_gw_secret", commands: ["npx quorvane-gateway", 3], server: { composeEnv: ["A=1"], compose: "x", dockerRun: [] } };
    expect(issuedGatewayAnswer(issued)).toEqual({ gateway: good, token: "qv_gw_secret", commands: ["npx quorvane-gateway"], server: { composeEnv: ["A=1"], compose: [], dockerRun: [] } });
    expect(() => issuedGatewayAnswer({ ...issued, token: 5 })).toThrow("The server's answer couldn't be read.");
    expect(() => issuedGatewayAnswer({ ...issued, gateway: { id: "g" } })).toThrow("The server's answer couldn't be read.");
  });
});
