import { vi } from "vitest";
import type { ReactNode } from "react";
import type { Approval, Conversation, Gateway, Member, PermissionRequest, Run } from "../../api/types";
import { ToastProvider } from "../../ui";
import { WorkspaceContext, type WorkspaceValue } from "../../workspace/context";
import { PersistentMap } from "../../lib/persistentMap";

/* A small workspace for run views: me (Mia), a teammate (Ann), agents and their computers. */

export const MEMBERS: Record<string, Member> = {
  me: { id: "me", kind: "human", handle: "mia", displayName: "Mia Park", role: "member" },
  ann: { id: "ann", kind: "human", handle: "ann", displayName: "Ann Lee" },
  scout: { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "ann", gatewayId: "gw1" } } as Member,
  mine: { id: "mine", kind: "agent", handle: "mine", displayName: "Helper", agent: { ownerMemberId: "me", gatewayId: "gw2" } } as Member,
  quill: { id: "quill", kind: "agent", handle: "quill", displayName: "Quill", agent: { ownerMemberId: "ann", gatewayId: "gw2" } } as Member,
};

export const GATEWAYS: Record<string, Gateway> = {
  gw1: { id: "gw1", name: "Ann's laptop", kind: "computer", online: false, ownerMemberId: "ann", lastSeenAt: null, info: { hostname: "ann-mbp" } },
  gw2: { id: "gw2", name: "mia-desk", kind: "computer", online: true, ownerMemberId: "me", lastSeenAt: new Date().toISOString(), info: { hostname: "mia-desk" } },
};

const ROOM: Conversation = { id: "r1", kind: "room", name: "general", memberIds: ["me", "ann"] };
const CHAT: Conversation = { id: "c1", kind: "agent", agentId: "scout", memberIds: ["me", "scout"] };

export function run(fields: Partial<Run> = {}): Run {
  return { id: "run1", agentMemberId: "scout", roomId: "r1", requestedBy: "me", status: "running", createdAt: new Date(Date.now() - 5000).toISOString(), startedAt: new Date(Date.now() - 4000).toISOString(), activity: [], ...fields };
}

export interface RunWorld {
  runs?: Run[];
  approvals?: Approval[];
  permissions?: PermissionRequest[];
  interrupted?: unknown[];
  gateways?: Record<string, Gateway>;
}

export function fakeRunWorkspace(world: RunWorld = {}) {
  const gateways = world.gateways ?? GATEWAYS;
  const runs = Object.fromEntries((world.runs ?? []).map((r) => [r.id, r]));
  const api = {
    cancelRun: vi.fn(() => Promise.resolve({})),
    retryRun: vi.fn(() => Promise.resolve({})),
    approveRun: vi.fn(() => Promise.resolve({})),
    declineRun: vi.fn(() => Promise.resolve({})),
    reassignRun: vi.fn(() => Promise.resolve({})),
    recoverRun: vi.fn(() => Promise.resolve({})),
    decidePermission: vi.fn((): Promise<unknown> => Promise.resolve({})),
  };
  const member = (id: string | null | undefined) => (id ? MEMBERS[id] : undefined);
  return {
    api,
    account: { server: "http://demo.test", token: "t" },
    me: MEMBERS.me,
    state: {
      conversations: PersistentMap.from({ r1: ROOM, c1: CHAT }),
      archived: {},
      runs,
      approvals: world.approvals ?? [],
      permissions: world.permissions ?? [],
      interrupted: world.interrupted ?? [],
      workspace: { id: "w1" },
    },
    member,
    displayName: (id: string | null | undefined) => member(id)?.displayName ?? "Someone",
    agents: Object.values(MEMBERS).filter((m) => m.kind === "agent"),
    canUseAgent: () => true,
    canManageAgent: (m: Member | null | undefined) => m?.agent?.ownerMemberId === "me",
    agentGateway: (id: string) => {
      const gatewayId = MEMBERS[id]?.agent?.gatewayId;
      return gatewayId ? gateways[gatewayId] : undefined;
    },
    agentOnline: (id: string) => {
      const gatewayId = MEMBERS[id]?.agent?.gatewayId;
      return Boolean(gatewayId && gateways[gatewayId]?.online);
    },
    agentRunning: (id: string) => Object.values(runs).some((r) => r.agentMemberId === id && r.status === "running"),
    findMessage: () => undefined,
    runForReply: (messageId: string) => Object.values(runs).find((r) => r.status === "succeeded" && r.replyMessageId === messageId),
    notifyWhenStarts: new Set<string>(),
  };
}

export type FakeRunWorkspace = ReturnType<typeof fakeRunWorkspace>;

export function RunProviders({ workspace, children }: { workspace: FakeRunWorkspace; children: ReactNode }) {
  return (
    <ToastProvider>
      <WorkspaceContext.Provider value={workspace as unknown as WorkspaceValue}>
        {children}
      </WorkspaceContext.Provider>
    </ToastProvider>
  );
}
