import { WebSocket } from "ws";
import { DevServer } from "./app.ts";
import type { ServerOptions } from "./routing.ts";

export const DEMO = { email: "maya@example.com", password: "test-demo-password" };

/** A devserver on a free loopback port, for tests. */
export async function startServer(options: Partial<ServerOptions> = {}) {
  const server = new DevServer({
    webDir: null,
    testControls: true,
    demoEmail: DEMO.email,
    demoPassword: DEMO.password,
    maxUploadBytes: 1024 * 1024,
    ...options,
  });
  const port = await server.listen(0, "127.0.0.1");
  const base = `http://127.0.0.1:${port}`;

  async function call(method: string, path: string, init: { token?: string; body?: unknown; workspaceId?: string } = {}) {
    const headers: Record<string, string> = {};
    if (init.token) headers.Authorization = `Bearer ${init.token}`;
    if (init.workspaceId) headers["X-Workspace-Id"] = init.workspaceId;
    if (init.body !== undefined) headers["Content-Type"] = "application/json";
    const response = await fetch(base + path, {
      method,
      headers,
      body: init.body === undefined ? undefined : JSON.stringify(init.body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : null, headers: response.headers };
  }

  async function login(email = DEMO.email, password = DEMO.password): Promise<string> {
    const answer = await call("POST", "/api/auth/login", { body: { email, password } });
    if (answer.status !== 200) throw new Error(`login failed: ${answer.status}`);
    return answer.body.token as string;
  }

  return { server, base, port, call, login, close: () => server.close() };
}

export type Started = Awaited<ReturnType<typeof startServer>>;
/** A loose record for answers a test reads only a few fields of. */
export type Row = Record<string, any>;

/**
 * Signs in as a demo person (Maya unless another email is given): `call` sends as them in their
 * workspace; `room` and `member` look up by name or handle at the time they are asked.
 */
export async function signedIn(s: Started, email?: string) {
  const token = await s.login(email);
  const me = (await s.call("GET", "/api/me", { token })).body;
  const workspaceId = me.workspace.id as string;
  const call = (method: string, path: string, body?: unknown) => s.call(method, path, { token, workspaceId, body });
  const conversations = async () => (await call("GET", "/api/conversations")).body as Row[];
  const room = async (name: string) => (await conversations()).find((c) => c.name === name)!;
  const member = async (handle: string) => ((await call("GET", "/api/members")).body as Row[]).find((m) => m.handle === handle)!;
  return { token, workspaceId, memberId: me.member?.id as string, call, conversations, room, member };
}
export type SignedIn = Awaited<ReturnType<typeof signedIn>>;

/** An event-stream socket signed in as `who` and ready, taking the optional `accept` events when given. */
export async function listenAs(s: Started, who: { token: string; workspaceId: string }, accept?: string[]) {
  const socket = openSocket(s.base);
  await socket.opened;
  socket.send({ type: "auth", token: who.token, workspaceId: who.workspaceId });
  await socket.next("ready");
  if (accept) socket.send({ type: "accept", events: accept });
  return socket;
}

/** An event-stream socket that collects what it receives (it signs in with an "auth" message). */
export function openSocket(base: string) {
  const ws = new WebSocket(base.replace(/^http/, "ws") + "/api/ws");
  const received: Record<string, unknown>[] = [];
  const waiters: { test: (m: Record<string, unknown>) => boolean; resolve: (m: Record<string, unknown>) => void }[] = [];
  ws.on("message", (data) => {
    const message = JSON.parse(data.toString()) as Record<string, unknown>;
    received.push(message);
    for (const waiter of [...waiters]) {
      if (waiter.test(message)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(message);
      }
    }
  });
  const opened = new Promise<void>((resolve, reject) => {
    ws.once("open", () => resolve());
    ws.once("error", reject);
  });
  const closed = new Promise<number>((resolve) => ws.once("close", (code) => resolve(code)));
  return {
    ws,
    received,
    opened,
    closed,
    send: (message: unknown) => ws.send(JSON.stringify(message)),
    close: () => ws.close(),
    /** The first event received so far that passes `test`, waiting up to 4 s for one (not taken off `received`). */
    async waitFor(test: (m: Record<string, any>) => boolean): Promise<Record<string, any>> {
      for (let i = 0; i < 200; i++) {
        const found = received.find(test);
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      throw new Error("the event never came");
    },
    next(type: string): Promise<Record<string, unknown>> {
      const seen = received.find((m) => m.type === type);
      if (seen) {
        received.splice(received.indexOf(seen), 1);
        return Promise.resolve(seen);
      }
      return new Promise((resolve) =>
        waiters.push({
          test: (m) => m.type === type,
          resolve: (m) => {
            received.splice(received.indexOf(m), 1);
            resolve(m);
          },
        }),
      );
    },
  };
}
