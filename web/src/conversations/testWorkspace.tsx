import { vi } from "vitest";
import type { ReactNode } from "react";
import type { Conversation, Member, Run } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { MessageServicesContext, type MessageServices } from "./host";
import { PersistentMap } from "../lib/persistentMap";

export const MEMBERS: Record<string, Member> = {
  me: { id: "me", kind: "human", handle: "mia", displayName: "Mia Park" },
  ann: { id: "ann", kind: "human", handle: "ann", displayName: "Ann Lee" },
  bo: { id: "bo", kind: "human", handle: "bo", displayName: "Bo Stone" },
  rev: { id: "rev", kind: "agent", handle: "reviewer", displayName: "Reviewer" },
};

export interface FakeWorkspaceOptions {
  features?: string[];
  conversations?: Record<string, Conversation>;
  archived?: Record<string, Conversation>;
  complete?: Record<string, boolean>;
  runs?: Record<string, Run[]>;
}

/** The part of the workspace store the message views read, with spies on its actions. */
export function fakeWorkspace(options: FakeWorkspaceOptions = {}) {
  const room: Conversation = { id: "r1", kind: "room", name: "general", memberIds: ["me", "ann", "bo"] };
  const value = {
    me: MEMBERS.me,
    state: {
      workspace: { id: "w1", name: "Team", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off", features: options.features ?? [] } },
      members: MEMBERS,
      conversations: PersistentMap.from(options.conversations ?? { r1: room }),
      archived: options.archived ?? {},
      complete: options.complete ?? {},
    },
    member: (id: string | null | undefined) => (id ? MEMBERS[id] : undefined),
    rooms: [],
    loadOlder: vi.fn(() => Promise.resolve()),
    noteAtEnd: vi.fn(),
    ticketsFor: (id: string) => options.runs?.[id] ?? [],
    agentRunning: () => false,
    conversationTitle: (conversation: Conversation) => conversation.name ?? "",
    api: { editMessage: vi.fn((_id: string, _body: string) => Promise.resolve({})) },
  };
  return value;
}

export type FakeWorkspace = ReturnType<typeof fakeWorkspace>;

export function Providers({ workspace, services = {}, children }: { workspace: FakeWorkspace; services?: MessageServices; children: ReactNode }) {
  return (
    <ToastProvider>
      <WorkspaceContext.Provider value={workspace as unknown as WorkspaceValue}>
        <MessageServicesContext.Provider value={services}>{children}</MessageServicesContext.Provider>
      </WorkspaceContext.Provider>
    </ToastProvider>
  );
}
