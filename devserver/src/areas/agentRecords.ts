import type { Store } from "../store.ts";
import type { AgentSettings, MemberRecord } from "../types.ts";

/*
 * Agent members as records: who may see one, a new one's handle and its record. Every area that
 * makes or shows agents uses these.
 */

export type Agent = MemberRecord & { agent: AgentSettings };

/** A handle made from a name, free in the workspace. */
export function handleFromName(store: Store, workspaceId: string, name: string): string {
  let base = name
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/^[-_]+|[-_]+$/g, "")
    .slice(0, 24);
  if (base.length < 2) base = `member-${base}`.slice(0, 24);
  let handle = base;
  for (let n = 2; store.memberByHandle(workspaceId, handle); n++) handle = `${base}-${n}`;
  return handle;
}

/**
 * A new agent member, private to its owner, read-only and asking for approval until its settings
 * say otherwise; `agent` adds to (or replaces) those settings.
 */
export function newAgentRecord(
  store: Store,
  who: { workspaceId: string; handle: string; displayName: string; portraitId: string | null; ownerMemberId: string; gatewayId: string | null },
  agent: Partial<Agent["agent"]>,
): Agent {
  return {
    id: store.newId("mem"),
    workspaceId: who.workspaceId,
    userId: null,
    kind: "agent",
    handle: who.handle,
    displayName: who.displayName,
    photoUrl: null,
    portraitId: who.portraitId,
    email: "",
    role: "member",
    title: "",
    pronouns: "",
    about: "",
    timeZone: "",
    status: null,
    hidden: false,
    removedAt: null,
    joinedAt: new Date().toISOString(),
    agent: {
      ownerMemberId: who.ownerMemberId,
      runtime: "claude-code",
      gatewayId: who.gatewayId,
      shareMode: "private",
      shares: [],
      maintainers: [],
      model: "",
      permissionMode: "deny",
      sessionMode: "headless",
      requireApproval: true,
      workdir: "",
      accessLevel: "read_only",
      pausedAt: null,
      needsOwnerSince: null,
      sharedProfile: "restricted",
      sharedTools: false,
      ...agent,
    } as Agent["agent"],
  };
}

/** Whether this member may see this agent at all: a stand-in shows to its owner only. */
export function seesAgent(agent: MemberRecord, viewer: MemberRecord): boolean {
  return agent.agent?.job !== "stand_in" || agent.agent.ownerMemberId === viewer.id;
}
