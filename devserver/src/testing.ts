import { WebSocket } from "ws";
import { DevServer, type ServerOptions } from "./app.ts";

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

/** A signed-in event-stream socket that collects what it receives. */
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
