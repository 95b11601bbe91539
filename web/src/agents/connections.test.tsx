import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { useWorkspace } from "../workspace/context";
import { ME, renderWorkspace, THEO } from "../workspace/testHarness";
import { AgentConnectionsSection } from "./AgentConnectionsSection";
import { EMPTY_SERVER, formToServer, serverToForm, type McpServer, type SecretPair } from "./connections";
import { SecretPairsField } from "./McpServers";

vi.setConfig({ testTimeout: 30_000 });
const SLOW = { timeout: 10_000 };

afterEach(() => vi.restoreAllMocks());

const SERVER: McpServer = {
  id: "s1",
  name: "pg",
  transport: "stdio",
  command: "pg-mcp",
  args: ["--read-only"],
  url: "",
  env: [
    { key: "A", set: true },
    { key: "B", set: true },
  ],
  headers: [],
  enabled: true,
};

describe("an MCP server's form and body", () => {
  it("sends a retyped secret and null for the one left alone", () => {
    const form = serverToForm(SERVER);
    expect(form.env.every((p) => p.saved && p.value === "")).toBe(true);
    form.env[1] = { ...form.env[1]!, value: "new" };
    expect(formToServer(form).env).toEqual([
      { key: "A", value: null },
      { key: "B", value: "new" },
    ]);
  });

  it.each([
    ["a blank key is dropped even with a value", { ...EMPTY_SERVER, name: " x ", command: " run ", env: [{ key: "  ", value: "v", saved: false }, { key: " K ", value: "", saved: false }] }, { name: "x", command: "run", env: [{ key: "K", value: null }], headers: [] }],
    ["arguments are trimmed lines without blanks", { ...EMPTY_SERVER, name: "x", command: "npx", args: " -y \n\n pkg@1 " }, { args: ["-y", "pkg@1"], url: "" }],
    [
      "a command switched to a URL sends no command, arguments or variables",
      { ...serverToForm(SERVER), transport: "http" as const, url: " https://mcp.example/x ", headers: [{ key: "Authorization", value: "t", saved: false }] },
      { command: "", args: [], env: [], url: "https://mcp.example/x", headers: [{ key: "Authorization", value: "t" }] },
    ],
  ])("%s", (_what, form, expected) => {
    expect(formToServer(form)).toMatchObject(expected);
  });

  it("locks a saved key, masks values and appends an empty pair", () => {
    function Probe() {
      const [pairs, setPairs] = useState<SecretPair[]>([{ key: "API_KEY", value: "", saved: true }]);
      return <SecretPairsField label="Environment variables" noun="variable" keyPlaceholder="API_KEY" pairs={pairs} onChange={setPairs} />;
    }
    render(<Probe />);
    expect(screen.getByLabelText("Variable name")).toHaveAttribute("readonly");
    const value = screen.getByLabelText("API_KEY value");
    expect(value).toHaveAttribute("type", "password");
    expect(value).toHaveAttribute("placeholder", "Saved: type to replace");
    fireEvent.click(screen.getByRole("button", { name: "Add a variable" }));
    expect(screen.getAllByLabelText("Variable name")[1]).not.toHaveAttribute("readonly");
    expect(screen.getByLabelText("Variable value")).toHaveAttribute("placeholder", "Value");
  });
});

function Section({ id }: { id: string }) {
  const ws = useWorkspace();
  const agent = ws.member(id);
  return agent ? <AgentConnectionsSection agent={agent} onNavigate={vi.fn()} /> : null;
}

const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200, headers: { "content-type": "application/json" } });

describe("an agent's workspace connections", () => {
  const codex = (owner: string): Member => ({ id: "quill", kind: "agent", handle: "quill", displayName: "Quill", agent: { ownerMemberId: owner, runtime: "codex", gatewayId: null } });
  const granted = [
    { id: "c1", name: "pg", kind: "mcp", transport: "stdio", enabled: true, description: "", command: "pg-mcp", args: ["--ro"], env: ["DATABASE_URL"], grant: { status: "awaiting_owner", rooms: [] } },
    { id: "c2", name: "events", kind: "mcp", transport: "sse", enabled: true, description: "", grant: { status: "active", rooms: [{ label: "#general" }] } },
  ];

  it("lets the owner allow a waiting command, and notes that Codex doesn't get an SSE server", async () => {
    const calls: string[] = [];
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      calls.push(`${init?.method ?? "GET"} ${String(input)}`);
      return json(String(input).endsWith("/connections") ? { granted, requests: [], requestable: [], canRequest: true, isOwner: true } : {});
    });
    renderWorkspace({ members: [ME, THEO, codex(ME.id)], children: <Section id="quill" /> });
    expect(await screen.findByText("Runs this on your computer: allow it first", {}, SLOW)).toBeInTheDocument();
    expect(screen.getByText("pg-mcp --ro · with DATABASE_URL")).toBeInTheDocument();
    expect(screen.getByText("Only in #general · Codex can't use SSE servers, so it doesn't get this")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Allow on my computer" }));
    await waitFor(() => expect(calls.some((c) => c.startsWith("POST") && c.endsWith("/api/connections/c1/grants/quill/accept"))).toBe(true));
  });

  it("tells a manager who isn't the owner whom it waits for, and asks with a reason", async () => {
    const bodies: unknown[] = [];
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      if (init?.body) bodies.push(JSON.parse(String(init.body)));
      if (String(input).endsWith("/connection-requests")) return json({ connectionName: "linear" });
      return json({ granted: [granted[0]], requests: [], requestable: [{ id: "c9", name: "linear", description: "Issues" }], canRequest: true, isOwner: false });
    });
    renderWorkspace({ members: [ME, THEO, codex(THEO.id)], children: <Section id="quill" /> });
    expect(await screen.findByText("Waits for Theo to allow it on their computer", {}, SLOW)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Allow on my computer" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Ask for one" }));
    fireEvent.change(screen.getByPlaceholderText("To look up issues when people ask about bugs"), { target: { value: " Bugs " } });
    fireEvent.click(screen.getByRole("button", { name: "Ask workspace owners" }));
    await waitFor(() => expect(bodies).toContainEqual({ connectionId: "c9", why: "Bugs" }));
  });
});
