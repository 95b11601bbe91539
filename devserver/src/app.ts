import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { EventHub } from "./events.ts";
import { applyCors, HttpError, isLoopback, readJsonBody, readRawBody, Reply, sendJson } from "./http.ts";
import { Router, type Params } from "./router.ts";
import type { ApiTokenGrant, Ctx, DevServer as RunningServer, Handler, ServerOptions, TestState } from "./routing.ts";
import { seedStore } from "./seed.ts";
import { serveStatic } from "./static.ts";
import type { Store } from "./store.ts";
import type { UserRecord } from "./types.ts";
import { registerAreas } from "./areas/index.ts";
import { apiTokenGrant } from "./areas/apiTokens.ts";
import { mediaServerOf, RELAY_PATH, RelayRooms } from "./areas/huddles.ts";

const LOG_LIMIT = 1000;

/** A path as it may be written down: an incoming webhook's address is its credential, so only its start is kept. */
function loggablePath(path: string): string {
  return path.replace(/^(\/api\/relay\/hooks\/[^/]+\/).+$/, "$1…").replace(/^(\/api\/hooks\/).+$/, "$1…");
}

/** The first rule that matches the request, used up by one when it counts its uses. */
function takeRule<R extends { method: string | null; path: string; remaining: number | null }>(rules: R[], method: string, url: URL): R | null {
  const index = rules.findIndex(
    (rule) =>
      (rule.method === null || rule.method === method) &&
      (rule.path.includes("?") ? rule.path === url.pathname + url.search : rule.path === url.pathname),
  );
  if (index < 0) return null;
  const rule = rules[index]!;
  if (rule.remaining !== null && --rule.remaining <= 0) rules.splice(index, 1);
  return rule;
}

/** The server: its routes, event stream and test switches over one demo workspace. */
export class DevServer implements RunningServer {
  store: Store;
  hub: EventHub;
  readonly router = new Router<Handler>();
  readonly test: TestState = { refuseAuth: false, failures: [], holds: [], waiting: new Set(), log: [] };
  readonly http: Server;
  private origin = "http://127.0.0.1";

  constructor(readonly options: ServerOptions) {
    this.store = seedStore(options);
    this.hub = new EventHub(this.store, { refuseAuth: () => this.test.refuseAuth });
    registerAreas(this.router, options);
    this.http = createServer((req, res) => void this.handle(req, res));
    this.http.on("upgrade", (req, socket, head) => {
      const path = new URL(req.url ?? "/", "http://localhost").pathname;
      if (path === "/api/ws") this.hub.handleUpgrade(req, socket, head);
      else if (path === RELAY_PATH && this.options.testControls && isLoopback(req.socket.remoteAddress)) void this.relayRooms().handleUpgrade(req, socket, head);
      else socket.destroy();
    });
  }

  private relay: RelayRooms | null = null;

  /** The test room standing in for the media server (test controls only). */
  relayRooms(): RelayRooms {
    this.relay ??= new RelayRooms(() => mediaServerOf(this.store));
    return this.relay;
  }

  /** Starts over with a fresh demo workspace; every socket is closed. */
  reset(): void {
    this.relay?.close();
    this.relay = null;
    this.hub.close();
    this.store = seedStore(this.options);
    this.store.origin = this.origin;
    this.hub = new EventHub(this.store, { refuseAuth: () => this.test.refuseAuth });
    this.test.refuseAuth = false;
    this.test.failures = [];
    this.releaseHeld();
    this.test.log = [];
  }

  /** Lets every held request go on (to be answered as usual) and holds no more. */
  releaseHeld(): number {
    this.test.holds = [];
    const waiting = [...this.test.waiting];
    this.test.waiting.clear();
    for (const release of waiting) release();
    return waiting.length;
  }

  listen(port: number, host: string): Promise<number> {
    return new Promise((resolve, reject) => {
      this.http.once("error", reject);
      this.http.listen(port, host, () => {
        const actual = (this.http.address() as AddressInfo).port;
        this.origin = `http://${host.includes(":") ? `[${host}]` : host}:${actual}`;
        this.store.origin = this.origin;
        resolve(actual);
      });
    });
  }

  close(): Promise<void> {
    this.relay?.close();
    this.releaseHeld();
    this.hub.close();
    return new Promise((resolve) => {
      this.http.closeAllConnections();
      this.http.close(() => resolve());
    });
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? "/", "http://localhost");
    const method = (req.method ?? "GET").toUpperCase();
    const path = url.pathname;
    if (path !== "/api" && !path.startsWith("/api/")) {
      await serveStatic(this.options.webDir, path, method, res);
      return;
    }

    applyCors(req, res);
    if (method === "OPTIONS") {
      sendJson(res, 204, undefined);
      return;
    }
    const isTestControl = path.startsWith("/api/_test/");
    if (!isTestControl) res.on("finish", () => this.logRequest(req, method, url, res.statusCode));

    try {
      if (isTestControl && !(this.options.testControls && isLoopback(req.socket.remoteAddress))) {
        throw new HttpError(404, "There's nothing at that address.");
      }
      if (!isTestControl && takeRule(this.test.holds, method, url)) {
        await new Promise<void>((release) => this.test.waiting.add(release));
      }
      const failure = isTestControl ? null : takeRule(this.test.failures, method, url);
      if (failure) {
        sendJson(res, failure.status, failure.body);
        return;
      }
      const { found, pathExists } = this.router.match(method, path);
      if (!found) {
        throw pathExists
          ? new HttpError(405, "That request method isn't supported here.")
          : new HttpError(404, "There's nothing at that address.");
      }
      const result = await found.handler(this.context(req, res, method, path, found.params, url.searchParams));
      if (res.headersSent) return;
      if (result instanceof Reply) sendJson(res, result.status, result.body);
      else sendJson(res, 200, result ?? {});
    } catch (error) {
      if (error instanceof HttpError) {
        sendJson(res, error.status, { ...error.extra, error: error.message });
      } else {
        process.stderr.write(`Quorvane devserver: ${method} ${loggablePath(path)} failed: ${String(error)}\n`);
        sendJson(res, 500, { error: "Something went wrong on the server. Try again." });
      }
    }
  }

  private context(
    req: IncomingMessage,
    res: ServerResponse,
    method: string,
    path: string,
    params: Params,
    query: URLSearchParams,
  ): Ctx {
    const token = (): string | null => {
      const header = req.headers.authorization ?? "";
      const match = /^Bearer\s+(\S+)$/i.exec(header);
      return match ? match[1]! : null;
    };
    const wantedWorkspace = (): string | null => {
      const header = req.headers["x-workspace-id"];
      return typeof header === "string" && header.length > 0 ? header : null;
    };
    // An API token is checked once per request: its workspace, access and areas.
    let signedIn: { user: UserRecord; grant: ApiTokenGrant | null } | null = null;
    const resolve = () => {
      if (signedIn) return signedIn;
      const given = token();
      const session = given ? this.store.tokens.userFor(given) : null;
      const grant = given && !session ? apiTokenGrant(this.store, given, { method, path, workspaceId: wantedWorkspace() }) : null;
      const userId = session ?? grant?.userId ?? null;
      const record = userId ? this.store.users.get(userId) : undefined;
      if (!record) throw new HttpError(401, "Your session has ended. Sign in again.");
      signedIn = { user: record, grant };
      return signedIn;
    };
    const user = (): UserRecord => resolve().user;
    return {
      req,
      res,
      method,
      path,
      params,
      query,
      app: this,
      json: () => readJsonBody(req),
      raw: (limit) => readRawBody(req, limit),
      token,
      user,
      apiToken: () => resolve().grant,
      membership: () => {
        const { user: signedIn, grant } = resolve();
        const wanted = grant ? grant.workspaceId : wantedWorkspace();
        const memberships = this.store.membershipsOf(signedIn.id);
        const member = wanted ? memberships.find((m) => m.workspaceId === wanted) : memberships[0];
        if (!member) throw new HttpError(403, "You aren't a member of that workspace.");
        return { user: signedIn, member, workspace: this.store.workspaces.get(member.workspaceId)! };
      },
    };
  }

  private logRequest(req: IncomingMessage, method: string, url: URL, status: number): void {
    const header = (name: string) => {
      const value = req.headers[name];
      return typeof value === "string" ? value : null;
    };
    // The token itself is never recorded, only whether one was sent.
    this.test.log.push({
      at: new Date().toISOString(),
      method,
      // An incoming webhook's address is its credential: only its id is recorded.
      path: loggablePath(url.pathname) + url.search,
      status,
      hasToken: Boolean(header("authorization")),
      workspaceId: header("x-workspace-id"),
      accept: header("accept"),
      contentType: header("content-type"),
    });
    if (this.test.log.length > LOG_LIMIT) this.test.log.splice(0, this.test.log.length - LOG_LIMIT);
  }
}
