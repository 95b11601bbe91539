import { appendFileSync, writeFileSync } from "node:fs";
import { test, type APIRequestContext, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { demoEmail, demoPassword, signIn } from "./support";

/*
 * The sweep of malformed answers and events: for each area it takes the real answers of the routes
 * the area asks, changes one value at a time (a wrong type, "__proto__" as an id, HTML, a script or
 * data link, direction controls, a huge text, a huge list, deep nesting, a wrong top-level shape),
 * opens the area and says what became of the window: taken down, hung, a part fell back, signed out
 * (the workspace gave way to the sign-in screen), or fine.
 * The same for the live events that carry the records. It asserts nothing; it prints figures, and
 * writes every case to QUORVANE_SWEEP_OUT.<part>.jsonl when set. Run: npx playwright test -c e2e/sweep.config.ts
 */

type Outcome = "down" | "hang" | "part" | "out" | "fine";
interface Case { area: string; opener: string; label: string; route?: string; body?: unknown; event?: unknown }

const WINDOW_DOWN = "Quorvane hit a problem drawing this screen";
const PART_DOWN = "This part couldn't be shown.";
const HANG_MS = 20_000;
const SHARDS = Number(process.env.QUORVANE_SWEEP_SHARDS ?? 3);
const PER_ROUTE = Number(process.env.QUORVANE_SWEEP_PER_ROUTE ?? 4);

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
async function within<T>(ms: number, work: Promise<T>): Promise<T | "timeout"> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<"timeout">((done) => (timer = setTimeout(() => done("timeout"), ms)));
  try {
    return await Promise.race([work, late]);
  } finally {
    clearTimeout(timer);
  }
}

// ---- Opening the areas: each opener starts from a freshly loaded window.

const navItem = (page: Page, name: string) => page.locator(".qv-hallway button.qv-navitem", { hasText: new RegExp(`^${name}`) }).first();
const press = async (page: Page, name: string | RegExp) => {
  await page.getByRole("button", { name }).or(page.getByRole("menuitem", { name })).or(page.getByRole("tab", { name })).first().click({ timeout: 5_000 });
  await sleep(400);
};
const nav = async (page: Page, name: string) => {
  await navItem(page, name).click({ timeout: 5_000 });
  await sleep(400);
};
const userMenu = async (page: Page, item: string | RegExp) => {
  await page.locator(".qv-ubtn").click({ timeout: 5_000 });
  await press(page, item);
};

const openers: Record<string, (page: Page) => Promise<void>> = {
  start: async () => {},
  participants: (p) => press(p, /View participants/),
  switcher: async (p) => {
    await p.locator(".qv-ws__trigger").click({ timeout: 5_000 });
  },
  activity: (p) => nav(p, "Activity"),
  decisions: async (p) => {
    await nav(p, "Activity");
    await press(p, /^Agents/);
  },
  work: (p) => nav(p, "Work"),
  projects: async (p) => {
    await nav(p, "Work");
    await press(p, /^Projects/);
  },
  files: (p) => nav(p, "Files"),
  fileShare: async (p) => {
    await nav(p, "Files");
    await p.getByLabel("Search file names").fill("plan", { timeout: 5_000 });
    await p.getByRole("option", { name: /plan\.md/ }).first().click({ timeout: 5_000 });
    await press(p, /Public links/);
  },
  knowledge: async (p) => {
    await nav(p, "Knowledge");
    await press(p, /^How we deploy/);
  },
  scheduled: (p) => nav(p, "Scheduled"),
  automations: async (p) => {
    await nav(p, "More");
    await press(p, "Automations");
  },
  apps: async (p) => {
    const apps = p.getByRole("button", { name: /^Apps( \d+)?$/ });
    if (!(await apps.isVisible())) await nav(p, "More");
    await apps.click({ timeout: 5_000 });
    await press(p, /^Launch tracker/);
    await press(p, "Data");
  },
  agentChat: (p) => nav(p, "Scout"),
  memories: async (p) => {
    await nav(p, "Scout");
    await press(p, /What Scout remembers/);
  },
  rooms: async (p) => {
    for (const room of ["design", "release-planning", "ops"]) await nav(p, room);
  },
  commands: async (p) => {
    await p.locator(".qv-conversation .qv-composer__input").click({ timeout: 5_000 });
    await p.keyboard.type("/");
    await sleep(600);
  },
  emoji: (p) => press(p, "Emoji"),
  profile: (p) => userMenu(p, /^Your profile/),
  agents: (p) => userMenu(p, /^Agents/),
  computers: (p) => userMenu(p, /^Computers/),
  settings: (p) => userMenu(p, /^All settings/),
  usage: async (p) => {
    await userMenu(p, /^All settings/);
    await press(p, /^Usage/);
  },
};

const extraRoutes: Record<string, string> = {
  "/api/huddles": "start",
  "/api/usage/notices": "start",
  "/api/usage/budgets": "usage",
  "/api/automations/runs": "automations",
  "/api/workspace/commands": "commands",
};

// Which area a route belongs to, by its path.
const areaOfRoute: [RegExp, string][] = [
  [/^\/api\/members/, "members"],
  [/^\/api\/(conversations|dms|rooms\/browse)/, "conversations"],
  [/^\/api\/workspaces?$/, "workspaces"],
  [/^\/api\/workspace\/settings/, "settings"],
  [/^\/api\/(rooms\/[^/]+\/(messages|pins)|messages)/, "messages"],
  [/^\/api\/(rooms\/[^/]+\/runs|runs|activity\/runs)/, "runs"],
  [/^\/api\/knowledge/, "knowledge"],
  [/^\/api\/(files\/[^/]+\/public-links|public-links)/, "public links"],
  [/^\/api\/files/, "files"],
  [/^\/api\/inbox/, "inbox"],
  [/^\/api\/(approvals|permissions|owner-asks|capability|agents\/[^/]+\/(grants|permission))/, "approvals"],
  [/^\/api\/automation/, "automations"],
  [/^\/api\/apps/, "apps"],
  [/^\/api\/(todos|work|agent-transfers)/, "todos"],
  [/^\/api\/agents\/[^/]+\/(memories|episodes)/, "memories"],
  [/^\/api\/gateways/, "gateways"],
  [/^\/api\/(commands|workspace\/commands)/, "commands"],
  [/^\/api\/projects/, "projects"],
  [/^\/api\/polls/, "polls"],
  [/^\/api\/emoji/, "emoji"],
  [/^\/api\/(me|server)$/, "profile"],
  [/^\/api\/huddles/, "huddles"],
  [/^\/api\/usage/, "usage"],
  [/^\/api\/scheduled/, "scheduled"],
  [/^\/api\/(agents|agent-|skills|status-reporters|stand-ins)/, "agents"],
  [/^\/api\/relays/, "relays"],
];
const areaOf = (path: string) => areaOfRoute.find(([pattern]) => pattern.test(path))?.[1] ?? "other";
// Pictures, downloads and the like are not records.
const notRecords = /^\/api\/(files\/[^/]+$|files\/[^/]+\/(preview|versions\/[^/]+\/content)|link-preview|app-host|usage\/export)/;

// ---- The malformed values.

const HUGE_TEXT = "x".repeat(950_000);
function deep(depth: number): unknown {
  let value: unknown = "bottom";
  for (let i = 0; i < depth; i++) value = [value];
  return value;
}
const textVariants: [string, (key: string) => unknown][] = [
  ["number", () => 42],
  ["object", () => ({ html: "<b>not text</b>", nested: { deeper: [1] } })],
  ["array", () => ["a", 1]],
  ["null", () => null],
  ["HTML", () => '<img src=x onerror="document.title=\'owned\'"><b>bold</b>'],
  ["link", (key) => (/url|href|link|src|photo|avatar|image|icon/i.test(key) ? "javascript:document.title='owned'" : "data:text/html,<script>document.title='owned'</script>")],
  ["bidi", () => "\u202Eevil\u200B\u2066name\u2069"],
  ["__proto__", () => "__proto__"],
  ["constructor", () => "constructor"],
  ["950k text", () => HUGE_TEXT],
];
const numberVariants: [string, () => unknown][] = [
  ["text", () => "12"],
  ["null", () => null],
  ["object", () => ({ value: 1 })],
  ["array", () => [1, 2]],
];
const otherVariants: [string, () => unknown][] = [
  ["text", () => "not a record"],
  ["number", () => 7],
  ["null", () => null],
  ["4000-deep", () => deep(4_000)],
];
const listVariants: [string, (list: unknown[]) => unknown][] = [
  ["text", () => "not a list"],
  ["object", () => ({ 0: "a" })],
  ["null", () => null],
  ["100k list", (list) => hugeList(list)],
];

function hugeList(list: unknown[]): unknown[] {
  const first = list[0];
  if (first && typeof first === "object" && !Array.isArray(first)) {
    const small = Object.fromEntries(Object.entries(first).filter(([, v]) => typeof v !== "object" || v === null).slice(0, 8));
    return Array.from({ length: 100_000 }, (_, i) => ({ ...small, id: `sweep_${i}` }));
  }
  return Array.from({ length: 100_000 }, (_, i) => (typeof first === "number" ? i : `sweep_${i}`));
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

/** Where the records of an answer are: the answer's list, or its first list of records, or itself. */
function recordsIn(answer: unknown): { get: (root: unknown) => Record<string, unknown> | undefined; list?: (root: unknown) => unknown[] | undefined; setList?: (root: unknown, v: unknown) => unknown } {
  if (Array.isArray(answer)) {
    return { get: (root) => (root as unknown[])[0] as Record<string, unknown>, list: (root) => root as unknown[], setList: (_root, v) => v };
  }
  if (isObject(answer)) {
    const key = Object.keys(answer).find((k) => Array.isArray(answer[k]) && (answer[k] as unknown[]).some(isObject));
    if (key) {
      return {
        get: (root) => ((root as Record<string, unknown[]>)[key] ?? [])[0] as Record<string, unknown>,
        list: (root) => (root as Record<string, unknown[]>)[key],
        setList: (root, v) => ({ ...(root as object), [key]: v }),
      };
    }
    return { get: (root) => root as Record<string, unknown> };
  }
  return { get: () => undefined };
}

/** One value changed at a time in the record at `get`, sampled across its fields. */
function variantsOf(answer: unknown, seed: number, perRecord: number, at: (root: unknown) => Record<string, unknown> | undefined, list?: (root: unknown) => unknown[] | undefined): [string, unknown][] {
  const record = at(answer);
  const out: [string, unknown][] = [];
  if (!isObject(record)) return out;
  const fields: [string, unknown][] = [];
  for (const [key, value] of Object.entries(record)) {
    fields.push([key, value]);
    // One level down too: a member's status text, a file's uploader's name.
    if (isObject(value)) for (const [inner, v] of Object.entries(value).slice(0, 3)) fields.push([`${key}.${inner}`, v]);
  }
  const change = (path: string, make: (old: unknown) => unknown) => {
    const root = clone(answer);
    const target = at(root)!;
    const keys = path.split(".");
    let holder: Record<string, unknown> = target;
    for (const key of keys.slice(0, -1)) holder = holder[key] as Record<string, unknown>;
    const last = keys[keys.length - 1]!;
    holder[last] = make(holder[last]);
    return root;
  };
  // The id always gets "__proto__"; the rest are sampled, rotating through the table by type.
  if ("id" in record) out.push(["id=__proto__", change("id", () => "__proto__")]);
  const step = Math.max(1, Math.floor(fields.length / perRecord));
  let n = seed;
  for (let i = 0; i < fields.length && out.length < perRecord + 1; i += step, n++) {
    const [path, value] = fields[i]!;
    if (typeof value === "string") {
      const [name, make] = textVariants[n % textVariants.length]!;
      out.push([`${path}=${name}`, change(path, () => make(path))]);
    } else if (typeof value === "number" || typeof value === "boolean") {
      const [name, make] = numberVariants[n % numberVariants.length]!;
      out.push([`${path}=${name}`, change(path, make)]);
    } else if (Array.isArray(value)) {
      const [name, make] = listVariants[n % listVariants.length]!;
      out.push([`${path}=${name}`, change(path, () => make(value))]);
    } else {
      const [name, make] = otherVariants[n % otherVariants.length]!;
      out.push([`${path}=${name}`, change(path, make)]);
    }
  }
  // A text field that must be text gets a huge one and the deep nesting once per record.
  const text = fields.find(([k, v]) => typeof v === "string" && /name|title|text|body|label/i.test(k));
  if (text) out.push([`${text[0]}=950k text`, change(text[0], () => HUGE_TEXT)]);
  if (list) out.push(["a field=4000-deep", change(fields[fields.length - 1]![0], () => deep(4_000))]);
  return out;
}

function answerCases(area: string, opener: string, route: string, answer: unknown, seed: number): Case[] {
  const where = recordsIn(answer);
  const cases: Case[] = [];
  const add = (label: string, body: unknown) => cases.push({ area, opener, route, label, body });
  // The wrong top-level shape.
  add("answer=wrong shape", Array.isArray(answer) ? { items: answer } : isObject(answer) ? [answer] : { value: answer });
  add("answer=null", null);
  if (where.list && where.setList) {
    const list = where.list(answer) ?? [];
    add("list=100k entries", where.setList(clone(answer), hugeList(list)));
    add("list item=text", where.setList(clone(answer), ["not a record", ...list.slice(1)]));
  }
  for (const [label, body] of variantsOf(answer, seed, PER_ROUTE, where.get, where.list)) add(label, body);
  return cases;
}

// ---- The events that carry records: the record from a real answer, changed one value at a time.

interface EventSpec { area: string; opener: string; type: string; from?: string; wrap: (record: unknown) => Record<string, unknown>; pick?: (answer: unknown) => unknown }
const firstOf = (answer: unknown) => recordsIn(answer).get(answer);
const eventSpecs: EventSpec[] = [
  { area: "members", opener: "start", type: "member.updated", from: "/api/members", wrap: (member) => ({ member }) },
  { area: "conversations", opener: "start", type: "conversation.updated", from: "/api/conversations", wrap: (conversation) => ({ conversation }) },
  { area: "workspaces", opener: "switcher", type: "workspace.updated", from: "/api/workspace", wrap: (workspace) => ({ workspace }), pick: (a) => (isObject(a) && isObject(a.workspace) ? a.workspace : a) },
  { area: "messages", opener: "start", type: "message.created", from: "messages", wrap: (message) => ({ message }), pick: (a) => ({ ...(firstOf(a) as object), id: `msg_sweep_${Math.random().toString(36).slice(2)}` }) },
  { area: "messages", opener: "start", type: "message.updated", from: "messages", wrap: (message) => ({ message }) },
  { area: "runs", opener: "agentChat", type: "run.updated", from: "runs", wrap: (run) => ({ run }) },
  { area: "gateways", opener: "computers", type: "gateway.updated", from: "/api/gateways", wrap: (gateway) => ({ gateway }) },
  { area: "emoji", opener: "emoji", type: "emoji.updated", from: "/api/emoji", wrap: (emoji) => ({ emoji: [emoji] }) },
  { area: "todos", opener: "work", type: "todo.updated", from: "/api/todos", wrap: (todo) => ({ todo }) },
  { area: "huddles", opener: "start", type: "huddle.updated", from: "/api/conversations", wrap: (huddle) => ({ huddle }), pick: (a) => huddleIn(a) },
  { area: "huddles", opener: "start", type: "huddle.presence", wrap: (r) => r as Record<string, unknown>, pick: () => ({ memberIds: ["mem_x"] }) },
  { area: "usage", opener: "start", type: "usage.notice", from: "/api/usage/notices", wrap: (notice) => ({ notice }) },
  { area: "files", opener: "files", type: "file.changed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ fileId: "file_x", what: "renamed" }) },
  { area: "files", opener: "start", type: "file.mentioned", wrap: (r) => r as Record<string, unknown>, pick: () => ({ fileId: "file_x", fileName: "plan.pdf", byId: "mem_x" }) },
  { area: "knowledge", opener: "knowledge", type: "knowledge.changed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ pageId: "kp_x" }) },
  { area: "projects", opener: "projects", type: "project.changed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ projectId: "proj_x" }) },
  { area: "todos", opener: "work", type: "todo.removed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ todoId: "todo_x" }) },
  { area: "messages", opener: "start", type: "pin.changed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ roomId: "room_x", messageId: "msg_x", pinned: true }) },
  { area: "public links", opener: "files", type: "links.changed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ fileId: "file_x", threadRootId: "msg_x" }) },
  { area: "conversations", opener: "start", type: "conversation.removed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ conversationId: "room_x" }) },
  { area: "gateways", opener: "computers", type: "gateway.removed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ gatewayId: "gw_x" }) },
  { area: "apps", opener: "apps", type: "app.records.changed", wrap: (r) => r as Record<string, unknown>, pick: () => ({ appId: "app_x", env: "live", entity: "tasks", ids: ["r1"], change: "updated" }) },
];

/** A huddle going on in the first room, as the server tells it. */
function huddleIn(conversations: unknown) {
  const room = firstOf(conversations);
  if (!room) return undefined;
  return {
    id: "hud_sweep", roomId: room.id, roomName: room.name, title: "Sync", status: "live", startedBy: "mem_x", startedAt: new Date().toISOString(), endedAt: null,
    participants: [{ memberId: "mem_x" }], ringing: [], agents: [], notes: null, waiting: [], webGuests: [], guests: [], locked: false, meetingId: null,
    people: ["mem_x"], missed: [], agentsEver: [], guestNames: [],
  };
}

function eventCases(answers: Map<string, unknown>, seed: number): Case[] {
  const cases: Case[] = [];
  for (const spec of eventSpecs) {
    const key = spec.from && [...answers.keys()].find((route) => route === spec.from || (spec.from === "messages" && /^\/api\/rooms\/[^/]+\/messages$/.test(route)) || (spec.from === "runs" && /^\/api\/rooms\/[^/]+\/runs$/.test(route)));
    const answer = key ? answers.get(key) : undefined;
    const record = spec.pick ? spec.pick(answer) : firstOf(answer);
    if (!isObject(record)) continue;
    const add = (label: string, value: unknown) => cases.push({ area: spec.area, opener: spec.opener, label: `${spec.type}: ${label}`, event: { type: spec.type, ...spec.wrap(value) } });
    add("record=text", "not a record");
    add("record=null", null);
    for (const [label, value] of variantsOf(record, seed++, Math.min(PER_ROUTE, 6), (root) => root as Record<string, unknown>)) add(label, value);
  }
  return cases;
}

// ---- Running a case.

interface Session { context: BrowserContext; page: Page }
async function freshSession(browser: Browser, request: APIRequestContext): Promise<Session> {
  await request.delete("/api/_test/fail-route");
  const context = await browser.newContext();
  const page = await context.newPage();
  await signIn(page);
  return { context, page };
}

async function classify(page: Page): Promise<Outcome> {
  const alive = await within(HANG_MS, page.evaluate(() => 1));
  if (alive === "timeout") return "hang";
  const [down, part, signIn] = await Promise.all([
    page.getByText(WINDOW_DOWN).count(),
    page.getByText(PART_DOWN).count(),
    page.getByLabel("Server address").or(page.getByLabel("Password")).count(),
  ]);
  return down > 0 ? "down" : part > 0 ? "part" : signIn > 0 ? "out" : "fine";
}

async function loadWindow(page: Page): Promise<"timeout" | void> {
  const loaded = await within(HANG_MS, page.goto("/", { waitUntil: "domcontentloaded" }).then(() => undefined));
  if (loaded === "timeout") return loaded;
  await within(HANG_MS, page.locator(`.qv-conn--online, :text("${WINDOW_DOWN}")`).first().waitFor({ timeout: HANG_MS }).catch(() => undefined));
}

async function runCase(session: Session, request: APIRequestContext, c: Case, workspaceId: string): Promise<Outcome> {
  const { page } = session;
  if (c.route) {
    await request.delete("/api/_test/fail-route");
    await request.post("/api/_test/fail-route", { data: { method: "GET", path: c.route, status: 200, body: c.body } });
    if ((await loadWindow(page)) === "timeout") return "hang";
    await within(HANG_MS, openers[c.opener]!(page).catch(() => undefined));
    await sleep(1_200);
    const outcome = await classify(page);
    await request.delete("/api/_test/fail-route");
    return outcome;
  }
  if ((await loadWindow(page)) === "timeout") return "hang";
  await within(HANG_MS, openers[c.opener]!(page).catch(() => undefined));
  await sleep(500);
  await request.post("/api/_test/event", { data: { event: c.event, workspaceId } });
  await sleep(1_200);
  return classify(page);
}

// ---- Finding the routes each area asks, and building the cases.

async function discover(page: Page, request: APIRequestContext, headers: Record<string, string>) {
  const routes = new Map<string, { opener: string; search: string }>();
  const kinds = new Set<string>();
  for (const opener of Object.keys(openers)) {
    if (opener !== "start") await loadWindow(page);
    await sleep(opener === "start" ? 0 : 500);
    if (opener !== "start") await request.delete("/api/_test/requests");
    if (opener === "start") await loadWindow(page).then(() => sleep(2_000));
    await within(HANG_MS, openers[opener]!(page).catch(() => undefined));
    await sleep(1_500);
    const log = (await (await request.get("/api/_test/requests")).json()) as { method: string; path: string }[];
    for (const entry of log) {
      const [path, search = ""] = entry.path.split("?") as [string, string?];
      if (entry.method !== "GET" || !path.startsWith("/api/") || path.startsWith("/api/_test") || path.startsWith("/api/auth") || notRecords.test(path)) continue;
      // One route of each kind: the messages of one room stand for every room's.
      const kind = path.replace(/\/[a-z]+_[0-9a-f]{6,}/g, "/:id");
      if (kinds.has(kind)) continue;
      kinds.add(kind);
      routes.set(path, { opener, search: search ? `?${search}` : "" });
    }
    if (opener === "start") await request.delete("/api/_test/requests");
  }
  // Routes no opener asked on its way in, read by what opens: a huddle's, usage's notices and budgets.
  for (const [path, opener] of Object.entries(extraRoutes)) if (!routes.has(path)) routes.set(path, { opener, search: "" });
  const answers = new Map<string, unknown>();
  for (const [path, { search }] of routes) {
    const answer = await request.get(path + search, { headers });
    if (answer.ok() && (answer.headers()["content-type"] ?? "").includes("json")) answers.set(path, await answer.json());
  }
  return { routes, answers };
}

test.describe.configure({ mode: "parallel" });

for (let shard = 0; shard < SHARDS; shard++) {
  test(`sweep, part ${shard + 1} of ${SHARDS}`, async ({ browser, request }) => {
    await request.post("/api/_test/reset");
    const login = await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json();
    const workspaceId = login.me.workspace.id as string;
    const headers = { Authorization: `Bearer ${login.token}`, "X-Workspace-Id": workspaceId };
    let session = await freshSession(browser, request);
    const { routes, answers } = await discover(session.page, request, headers);

    const cases: Case[] = [];
    let seed = 0;
    for (const [path, answer] of answers) {
      const area = areaOf(path);
      if (area === "other" || area === "relays") continue;
      cases.push(...answerCases(area, routes.get(path)!.opener, path, answer, seed++));
    }
    cases.push(...eventCases(answers, seed));
    // QUORVANE_SWEEP_AREAS (names, comma-separated) keeps the run to those areas.
    const areas = process.env.QUORVANE_SWEEP_AREAS?.split(",");
    const mine = cases.filter((c) => !areas || areas.includes(c.area)).filter((_, i) => i % SHARDS === shard).slice(0, Number(process.env.QUORVANE_SWEEP_LIMIT ?? Infinity));
    if (shard === 0) console.log([...routes].map(([path, { opener }]) => `${opener} ${areaOf(path)} ${path}${answers.has(path) ? "" : " (not JSON)"}`).join("\n"));
    console.log(`part ${shard + 1}: ${routes.size} routes seen, ${answers.size} answered JSON, ${cases.length} cases in all, ${mine.length} here`);

    // Each case is written as it ends, so a run cut short still tells what it tried.
    const out = process.env.QUORVANE_SWEEP_OUT ? `${process.env.QUORVANE_SWEEP_OUT}.${shard}.jsonl` : null;
    if (out) writeFileSync(out, "");
    const counts: Record<Outcome, number> = { down: 0, hang: 0, part: 0, out: 0, fine: 0 };
    for (const c of mine) {
      let outcome: Outcome;
      try {
        outcome = await runCase(session, request, c, workspaceId);
      } catch {
        outcome = "hang";
      }
      counts[outcome]++;
      if (out) appendFileSync(out, `${JSON.stringify({ area: c.area, opener: c.opener, route: c.route, label: c.label, outcome })}\n`);
      if (outcome !== "fine") console.log(`${outcome.padEnd(4)} ${c.area} · ${c.route ?? "event"} · ${c.label}`);
      // A case that took the window down, hung it or signed it out leaves the next a fresh session.
      if (outcome !== "fine" && outcome !== "part") {
        await within(10_000, session.context.close()).catch(() => undefined);
        session = await freshSession(browser, request);
      }
    }
    await session.context.close();
    console.log(`part ${shard + 1}: ${mine.length} cases: ${counts.down} windows taken down, ${counts.hang} hung, ${counts.part} parts fell back, ${counts.out} signed out, ${counts.fine} fine`);
  });
}
