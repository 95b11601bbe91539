import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { vi, type Mock } from "vitest";
import type { ApiClient } from "../api/client";
import type { ConnectionStatus, EventStream, openEventStream, StreamDeps } from "../api/events";
import type { Conversation, Me, Member, Message, ServerEvent } from "../api/types";
import { AccountStore } from "../session/accounts";
import { SessionProvider } from "../session/SessionProvider";
import { ToastProvider } from "../ui";
import { useWorkspace, type WorkspaceValue } from "./context";
import type { Notice } from "./notify";
import { WorkspaceProvider } from "./WorkspaceProvider";

/*
 * A workspace provider over a fake client and a fake event stream, for tests
 * of the store's behaviour around events and of views that read it.
 */

const SERVER = "https://harbor.example";
export const ME: Member = { id: "me", kind: "human", handle: "maya", displayName: "Maya Chen", role: "owner" };
export const THEO: Member = { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" };

export const room = (id: string, fields: Partial<Conversation> = {}): Conversation => ({
  id,
  kind: "room",
  name: id,
  memberIds: [ME.id, THEO.id],
  unread: 0,
  mentions: 0,
  notify: "mentions",
  lastReadAt: "2025-01-01T10:00:00.000Z",
  ...fields,
});

export interface HarnessOptions {
  conversations?: Conversation[];
  members?: Member[];
  features?: string[];
  /** Answers of later GET /api/conversations calls (the first load uses `conversations`). */
  laterConversations?: Conversation[];
  looking?: boolean;
  children?: ReactNode;
  /** Changes the fake client before the provider first uses it. */
  prepare?: (api: FakeApi) => void;
}

export function fakeApi(options: HarnessOptions) {
  const workspace = { id: "w1", name: "Harbor Lab", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off", features: options.features ?? [] } };
  let conversationCalls = 0;
  return {
    workspace: vi.fn(() => Promise.resolve(workspace)),
    members: vi.fn(() => Promise.resolve(options.members ?? [ME, THEO])),
    conversations: vi.fn(() => {
      conversationCalls += 1;
      return Promise.resolve(conversationCalls > 1 && options.laterConversations ? options.laterConversations : (options.conversations ?? []));
    }),
    archivedConversations: vi.fn((): Promise<Conversation[]> => Promise.resolve([])),
    gateways: vi.fn(() => Promise.resolve([])),
    approvals: vi.fn((): Promise<unknown[]> => Promise.resolve([])),
    permissions: vi.fn((): Promise<unknown[]> => Promise.resolve([])),
    interruptedRuns: vi.fn(() => Promise.resolve([])),
    heldKnowledge: vi.fn(() => Promise.resolve([])),
    messages: vi.fn((_roomId: string, _before?: string): Promise<Message[]> => Promise.resolve([])),
    runs: vi.fn(() => Promise.resolve([])),
    thread: vi.fn((_rootId: string): Promise<{ root: Message; replies: Message[] }> => Promise.reject(new Error("no thread"))),
    pins: vi.fn(() => Promise.resolve([])),
    markRead: vi.fn(() => Promise.resolve({})),
    browseRooms: vi.fn(() => Promise.resolve([])),
    postMessage: vi.fn(() => Promise.resolve({})),
    search: vi.fn(() => Promise.resolve([])),
    me: vi.fn(() => new Promise(() => {})),
    workspaces: vi.fn(() => new Promise(() => {})),
    syncAgentAvatar: vi.fn((m: Member) => Promise.resolve(m)),
  };
}

type FakeApi = ReturnType<typeof fakeApi>;

interface FakeStream {
  event(event: ServerEvent): void;
  status(status: ConnectionStatus, seconds?: number): void;
  retryNow: Mock<() => void>;
  stop: Mock<() => void>;
  /** The socket opened ahead that the stream was handed, if any. */
  ahead: StreamDeps["ahead"];
}

export function renderWorkspace(options: HarnessOptions = {}) {
  const api = fakeApi(options);
  options.prepare?.(api);
  const notices: Notice[] = [];
  const stream = {} as FakeStream;
  stream.retryNow = vi.fn<() => void>();
  stream.stop = vi.fn<() => void>();
  const openStream = ((_server, _token, _workspaceId, onEvent, onStatus, deps) => {
    stream.ahead = deps?.ahead;
    stream.event = onEvent;
    stream.status = onStatus;
    return { stop: stream.stop, retryNow: stream.retryNow, setTyping: vi.fn() } satisfies EventStream;
  }) as typeof openEventStream;
  const me: Me = {
    user: { id: "u1", name: ME.displayName, email: "maya@example.com" },
    member: ME,
    workspace: { id: "w1", name: "Harbor Lab", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off", features: options.features ?? [] } },
    workspaces: [{ id: "w1", name: "Harbor Lab" }],
  };
  const account = { server: SERVER, token: "tok", userId: "u1", name: ME.displayName, email: "maya@example.com" };
  const store = new AccountStore(null);
  store.signedIn(account, "w1");
  const value: { current: WorkspaceValue | null } = { current: null };
  function Probe() {
    value.current = useWorkspace();
    return null;
  }
  const client = api as unknown as ApiClient;
  const view = render(
    <ToastProvider>
      <SessionProvider store={store} makeClient={() => client} listenUnauthorized={() => () => {}}>
        <WorkspaceProvider
          api={client}
          account={account}
          me={me}
          openStream={openStream}
          isLooking={() => options.looking ?? true}
          notify={(notice) => notices.push(notice)}
        >
          <Probe />
          {options.children}
        </WorkspaceProvider>
      </SessionProvider>
    </ToastProvider>,
  );
  return { api, stream, notices, view, workspace: () => value.current! };
}
