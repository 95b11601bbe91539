/**
 * What an area sees of the server: the request context its handlers get, the server they reach
 * through it, and the switches the test controls flip. The server itself (`app.ts`) implements
 * this; areas import it from here and never the server, so nothing here imports an area.
 */
import type { IncomingMessage, ServerResponse } from "node:http";
import type { EventHub } from "./events.ts";
import type { Params } from "./router.ts";
import type { Store } from "./store.ts";
import type { MemberRecord, UserRecord, WorkspaceRecord } from "./types.ts";

export interface SeedOptions {
  demoEmail: string;
  demoPassword: string;
  maxUploadBytes: number;
}

export interface ServerOptions extends SeedOptions {
  webDir: string | null;
  testControls: boolean;
}

export interface Membership {
  user: UserRecord;
  member: MemberRecord;
  workspace: WorkspaceRecord;
}

/** What an API token a request signed in with grants. */
export interface ApiTokenGrant {
  userId: string;
  workspaceId: string;
  access: string;
  /** Empty = every area. */
  areas: string[];
}

export interface Ctx {
  req: IncomingMessage;
  res: ServerResponse;
  method: string;
  path: string;
  params: Params;
  query: URLSearchParams;
  app: DevServer;
  /** The JSON object body ({} when empty). */
  json(): Promise<Record<string, unknown>>;
  /** The raw body, failing with 413 past `limit` bytes. */
  raw(limit: number): Promise<Buffer>;
  /** The bearer token, or null when the request carried none. */
  token(): string | null;
  /** The signed-in user; 401 without a good token. */
  user(): UserRecord;
  /** What the API token the request signed in with grants; null for a session (or no token). */
  apiToken(): ApiTokenGrant | null;
  /** The user's membership in the workspace named by X-Workspace-Id (else their first one). */
  membership(): Membership;
}

export type Handler = (ctx: Ctx) => unknown;

interface RouteFailure {
  method: string | null;
  path: string;
  status: number;
  body: unknown;
  /** How many more requests fail; null = until cleared. */
  remaining: number | null;
}

interface LoggedRequest {
  at: string;
  method: string;
  path: string;
  status: number;
  hasToken: boolean;
  workspaceId: string | null;
  accept: string | null;
  contentType: string | null;
}

/** Requests to a route that wait until released: a slow upload, or a server that stops answering. */
interface RouteHold {
  method: string | null;
  path: string;
  /** How many more requests are held; null = until cleared. */
  remaining: number | null;
}

/** Switches the test controls flip; all off in a fresh server. */
export interface TestState {
  refuseAuth: boolean;
  failures: RouteFailure[];
  holds: RouteHold[];
  /** Releases of the requests being held now. */
  waiting: Set<() => void>;
  log: LoggedRequest[];
}

/** The test room standing in for the media server, as a scripted participant drives it. */
export interface MediaStandIn {
  /** A scripted participant without a page: joins, changes its state, sends data, leaves. */
  script(room: string, identity: string, action: Record<string, unknown>): void;
}

/** The running server as its areas reach it. */
export interface DevServer {
  readonly options: ServerOptions;
  readonly test: TestState;
  store: Store;
  hub: EventHub;
  /** The test room standing in for the media server (test controls only). */
  relayRooms(): MediaStandIn;
  /** Starts over with a fresh demo workspace; every socket is closed. */
  reset(): void;
  /** Lets every held request go on (to be answered as usual) and holds no more. */
  releaseHeld(): number;
}
