import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Connection, ConnectionsOverview, ConnectionTemplate } from "../agents/connections";
import type { Member } from "../api/types";
import { ME, renderWorkspace, THEO } from "../workspace/testHarness";
import {
  blankConnectionDraft,
  connectionCountStatus,
  connectionIcon,
  connectionKindLabel,
  connectionRequestBody,
  draftFromConnection,
  draftFromTemplate,
} from "./connectionDrafts";
import { switchBody } from "./ConnectionCard";
import { ConnectionGrantForm } from "./ConnectionGrantForm";
import { ConnectionsSettings } from "./ConnectionsSettings";

vi.setConfig({ testTimeout: 30_000 });
const SLOW = { timeout: 10_000 };
afterEach(() => vi.restoreAllMocks());

const PG: ConnectionTemplate = {
  id: "postgres",
  label: "Postgres",
  description: "Read-only queries.",
  kind: "mcp",
  transport: "stdio",
  command: "npx",
  args: ["-y", "pg-mcp@1"],
  url: "",
  env: [
    { key: "DATABASE_URL", label: "Connection string", format: "{value}" },
    { key: "PGSSLMODE", label: "SSL mode", optional: true },
    { key: "TOKEN", label: "Token", optional: true, format: "Bearer {value}" },
  ],
  headers: [],
  argsHint: "More",
};

const saved = (fields: Partial<Connection>): Connection => ({
  id: "c1",
  name: "pg",
  kind: "mcp",
  description: "DB",
  template: "postgres",
  enabled: true,
  transport: "stdio",
  command: "npx",
  args: ["-y", "pg-mcp@1", "--schema", "public"],
  url: "",
  env: [{ key: "DATABASE_URL" }, { key: "TOKEN" }],
  headers: [],
  grants: [],
  uses30d: 0,
  ...fields,
});

describe("what a connection form sends", () => {
  it("sends a saved key as null, leaves out an optional field never typed, and formats a typed one", () => {
    const draft = draftFromConnection(saved({}), [PG]);
    expect(draft.extraArgs).toBe("--schema\npublic");
    expect(connectionRequestBody(draft)).toMatchObject({
      template: "postgres",
      command: "npx",
      args: ["-y", "pg-mcp@1", "--schema", "public"],
      env: [
        { key: "DATABASE_URL", value: null },
        { key: "TOKEN", value: null },
      ],
    });
    const typed = { ...draftFromTemplate(PG), fields: { DATABASE_URL: " postgres://db ", TOKEN: " t1 " } };
    expect(connectionRequestBody(typed).env).toEqual([
      { key: "DATABASE_URL", value: "postgres://db" },
      { key: "TOKEN", value: "Bearer t1" },
    ]);
    // A required field left empty is still sent, as null, so the server can say it's needed.
    expect(connectionRequestBody(draftFromTemplate(PG)).env).toEqual([{ key: "DATABASE_URL", value: null }]);
  });

  it.each([
    [
      "a command",
      { ...blankConnectionDraft("mcp"), name: " pg ", command: " run ", args: " a \n\n b ", env: [{ key: " K ", value: "", saved: true }, { key: " ", value: "x", saved: false }] },
      { name: "pg", template: null, transport: "stdio", command: "run", args: ["a", "b"], url: "", env: [{ key: "K", value: null }], headers: [] },
    ],
    [
      "a URL server",
      { ...blankConnectionDraft("mcp"), name: "x", transport: "sse" as const, command: "left", url: " https://x.example/sse ", headers: [{ key: "Auth", value: "v", saved: false }] },
      { transport: "sse", command: "", args: [], url: "https://x.example/sse", env: [], headers: [{ key: "Auth", value: "v" }] },
    ],
    ["a web API", { ...blankConnectionDraft("api"), name: "billing", transport: "sse" as const, url: "https://b.example" }, { kind: "api", transport: "http", url: "https://b.example", headers: [] }],
  ])("%s", (_what, draft, expected) => {
    expect(connectionRequestBody(draft)).toMatchObject(expected);
  });

  it("switches a connection on or off sending only its key names", () => {
    expect(switchBody(saved({ template: null }), [], false)).toMatchObject({ enabled: false, env: [{ key: "DATABASE_URL", value: null }, { key: "TOKEN", value: null }] });
  });

  it.each([
    [[], false, "Not connected"],
    [[{ enabled: false }], false, "Off"],
    [[{ enabled: true }, { enabled: false }], false, "Connected"],
    [[{ enabled: true }, { enabled: true }], false, "2 connected"],
    [[], true, "Connected"],
  ])("counts %j (app verified: %s) as %s", (list, app, expected) => {
    expect(connectionCountStatus(list, app)).toBe(expected);
  });

  it("labels and pictures kinds", () => {
    expect([connectionKindLabel({ kind: "api", transport: "http" }), connectionKindLabel({ kind: "mcp", transport: "sse" }), connectionKindLabel({ kind: "mcp", transport: "http" })]).toEqual(["API", "MCP · SSE", "MCP · URL"]);
    expect(connectionIcon({ kind: "mcp", transport: "http", url: "https://api.githubcopilot.com/mcp/" })).toBe("github");
    expect(connectionIcon({ kind: "mcp", transport: "stdio", template: "filesystem" })).toBe("folder");
    expect(connectionIcon({ kind: "api", transport: "http", url: "https://x.example" })).toBe("globe");
  });
});

const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200, headers: { "content-type": "application/json" } });
const OVERVIEW: ConnectionsOverview = { connections: [], templates: [PG], requests: [], rooms: [{ id: "r1", name: "general", private: false }], canManage: true };

describe("granting a connection", () => {
  const theirs: Member = { id: "quill", kind: "agent", handle: "quill", displayName: "Quill", agent: { ownerMemberId: THEO.id, runtime: "codex", gatewayId: null } };

  it("warns that a command on someone else's computer waits for them, and needs a room when only some", async () => {
    const bodies: unknown[] = [];
    vi.spyOn(globalThis, "fetch").mockImplementation(async (_input, init) => {
      if (init?.body) bodies.push(JSON.parse(String(init.body)));
      return json({});
    });
    const onDone = vi.fn();
    renderWorkspace({ members: [ME, THEO, theirs], children: <ConnectionGrantForm connection={saved({})} overview={OVERVIEW} onClose={vi.fn()} onDone={onDone} /> });
    expect(await screen.findByText("It runs npx -y pg-mcp@1 --schema public on Theo's computer, so it waits for them to allow it.", {}, SLOW)).toBeInTheDocument();
    fireEvent.click(screen.getByLabelText("Only in some rooms"));
    const grant = screen.getByRole("button", { name: "Grant" });
    expect(grant).toBeDisabled();
    fireEvent.click(screen.getByRole("checkbox", { name: /general/ }));
    fireEvent.click(grant);
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(bodies).toEqual([{ rooms: ["r1"] }]);
  });
});

describe("the Connections section", () => {
  it("opens the entry it was asked for and keeps a typed draft when it closes and opens again", async () => {
    vi.spyOn(globalThis, "fetch").mockImplementation(async () => json(OVERVIEW));
    renderWorkspace({ members: [ME, THEO], children: <ConnectionsSettings openItem="t:postgres" /> });
    const field = await screen.findByLabelText("Connection string", {}, SLOW);
    expect(field).toHaveAttribute("autocomplete", "new-password");
    fireEvent.change(screen.getByPlaceholderText("Our issue tracker"), { target: { value: "Orders DB" } });
    const head = screen.getByRole("button", { name: /Postgres/ });
    fireEvent.click(head);
    expect(head).toHaveAttribute("aria-expanded", "false");
    fireEvent.click(head);
    expect(screen.getByPlaceholderText("Our issue tracker")).toHaveValue("Orders DB");
    expect(screen.getByRole("button", { name: "Add connection" })).toBeDisabled();
  });
});
