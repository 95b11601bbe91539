import { bench } from "vitest";
import type { Approval, Conversation, Gateway, Member, Run, Todo } from "../api/types";
import { buildTraySnapshot, type TraySnapshotInputs } from "./snapshot";

// A large workspace: 50 rooms, 100 agents, 500 to-dos and 300 runs of today.
const now = Date.now();
const iso = (minutesAgo: number) => new Date(now - minutesAgo * 60_000).toISOString();
const agents: Member[] = Array.from({ length: 100 }, (_, i) => ({
  id: `a${i}`,
  kind: "agent",
  handle: `agent${i}`,
  displayName: `Agent ${i}`,
  agent: { ownerMemberId: i % 3 ? "me" : "other", runtime: "claude-code", gatewayId: `g${i % 10}` },
}));
const conversations = Array.from({ length: 50 }, (_, i) => ({ id: `c${i}`, title: `room-${i}`, unread: i % 4, mentions: i % 7 === 0 ? 1 : 0 })) as unknown as Conversation[];
const runs: Run[] = Array.from({ length: 300 }, (_, i) => ({
  id: `r${i}`,
  agentMemberId: `a${i % 100}`,
  roomId: `c${i % 50}`,
  status: (["succeeded", "failed", "running", "queued", "cancelled"] as const)[i % 5],
  createdAt: iso(i + 10),
  finishedAt: i % 5 === 2 ? null : iso(i),
}));
const todos = Array.from({ length: 500 }, (_, i) => ({ id: `t${i}`, title: "x", status: i % 4 ? "open" : "done", dueAt: iso(i * 10 - 2000), allDay: i % 9 === 0, createdAt: iso(5000) })) as Todo[];
const approvals: Approval[] = runs.slice(0, 20).map((run) => ({ run, text: "Go?", where: "room" }));
const gateways: Gateway[] = Array.from({ length: 10 }, (_, i) => ({ id: `g${i}`, name: `pc${i}`, kind: "computer", online: true, ownerMemberId: "me", info: { version: "0.6.0" } }));
const running = new Map(runs.filter((run) => run.status === "running").map((run) => [run.agentMemberId, run]));

const inputs: TraySnapshotInputs = {
  server: "https://acme.example",
  connection: "online",
  workspace: { id: "w1", name: "Acme", serverVersion: "0.7.0" },
  workspaces: [{ id: "w1", name: "Acme" }],
  me: { id: "me", name: "Maya" },
  agents,
  conversations,
  gateways,
  approvals,
  permissions: [],
  runsToday: runs,
  todos,
  now,
  displayName: (id) => id ?? "",
  conversationTitle: (c) => c.id,
  runningRun: (id) => running.get(id),
  agentOnline: (id) => id.length % 2 === 0,
  worksHere: () => false,
};

bench("buildTraySnapshot on a large workspace", () => {
  buildTraySnapshot(inputs);
});
