import type { Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { publishConversation, newMessageRecord, postMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { ConversationRecord, MemberRecord, WorkspaceRecord } from "../types.ts";
import type { Store } from "../store.ts";
import { optionalText, requireText } from "./util.ts";

const ROOM_NAME = /^[a-z0-9][a-z0-9_-]{0,79}$/;
const MAX_MESSAGES = 20000;
/** Time between two made-up messages; the last one is this long before now. */
const SPACING_MS = 2 * 60_000;

/**
 * Test control: {name, count, sameTime?, workspaceId?} makes a public room with
 * `count` messages, oldest first, two minutes apart and ending just before now,
 * written in turn by the workspace's people ("Message 1 of N" …). With
 * `sameTime` n, each run of n messages shares one time (as a bulk import leaves
 * them), so pages cut by time meet equal times. Everyone has read them all, so
 * the room opens with nothing new. Answers {id, name, messageIds}. Nothing is
 * seeded unless asked, so other flows keep their counts.
 */
export function registerRoomTestControls(router: Router<Handler>): void {
  registerScaleTestControls(router);
  router.post("/api/_test/room-with-messages", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const name = requireText(body, "name", "Send a room name.").toLowerCase();
    if (!ROOM_NAME.test(name)) throw new HttpError(400, "Room names use lower-case letters, numbers, dashes and underscores.");
    const count = Number(body.count);
    if (!Number.isInteger(count) || count < 1 || count > MAX_MESSAGES) {
      throw new HttpError(400, `Send a count from 1 to ${MAX_MESSAGES}.`);
    }
    const sameTime = body.sameTime === undefined ? 1 : Number(body.sameTime);
    if (!Number.isInteger(sameTime) || sameTime < 1 || sameTime > count) {
      throw new HttpError(400, "Send a sameTime from 1 to the count.");
    }
    const workspaceId = optionalText(body, "workspaceId");
    const workspace = workspaceId ? store.workspaces.get(workspaceId) : store.workspaces.values().next().value;
    if (!workspace) throw new HttpError(404, "No workspace has that id.");
    if (store.conversationsOf(workspace.id).some((c) => c.kind === "room" && c.name === name)) {
      throw new HttpError(409, `There's already a room called #${name}.`);
    }
    const people = store.membersOf(workspace.id).filter((m) => m.kind === "human" && !m.removedAt);
    if (people.length === 0) throw new HttpError(400, "That workspace has nobody to write the messages.");

    // Times come from before now, so messages posted later still sort after them.
    const first = Date.now() - count * SPACING_MS;
    const room = store.addConversation({
      workspaceId: workspace.id,
      kind: "room",
      name,
      topic: `${count} messages to scroll through`,
      memberIds: people.map((m) => m.id),
      createdBy: people[0]!.id,
      createdAt: new Date(first - SPACING_MS).toISOString(),
    });

    const messageIds: string[] = [];
    let createdAt = room.createdAt;
    for (let i = 0; i < count; i++) {
      // Plain past times: the store's clock only moves forward, so it would pile them up at now.
      if (i % sameTime === 0) createdAt = new Date(first + i * SPACING_MS).toISOString();
      const message = newMessageRecord(store, {
        workspaceId: workspace.id,
        roomId: room.id,
        authorMemberId: people[i % people.length]!.id,
        body: `Message ${i + 1} of ${count}`,
        createdAt,
      });
      store.messages.set(message.id, message);
      messageIds.push(message.id);
    }
    for (const person of people) room.lastReadAt[person.id] = createdAt;
    publishConversation(ctx.app, room);
    return { id: room.id, name: room.name, messageIds };
  });
}

/** The most a stream of made-up messages may post: a second's worth of a busy workspace, for a minute. */
const MAX_RATE = 500;
const MAX_SECONDS = 120;
const MAX_SCALE_ROOMS = 1000;
const MAX_SCALE_MEMBERS = 5000;

function workspaceFor(store: Store, body: Record<string, unknown>): WorkspaceRecord {
  const workspaceId = optionalText(body, "workspaceId");
  const workspace = workspaceId ? store.workspaces.get(workspaceId) : store.workspaces.values().next().value;
  if (!workspace) throw new HttpError(404, "No workspace has that id.");
  return workspace;
}

function whole(body: Record<string, unknown>, field: string, low: number, high: number): number {
  const value = Number(body[field]);
  if (!Number.isInteger(value) || value < low || value > high) throw new HttpError(400, `Send a ${field} from ${low} to ${high}.`);
  return value;
}

/**
 * Test controls for measuring the interface at the size a team's workspace reaches.
 *
 * `/api/_test/message-stream` {rooms (names), perSecond, seconds, workspaceId?} posts plain
 * messages into those rooms in turn, `perSecond` a second for `seconds`, written in turn by the
 * workspace's people, each body ending with the time it was posted ("… at 1765862400123"), so a
 * page can tell how long it took to arrive. Answers once the last is posted: {posted, late} (late:
 * how far behind its time the slowest was posted, in milliseconds).
 *
 * `/api/_test/workspace-at-scale` {rooms, members, workspaceId?} adds that many public rooms
 * (everyone joined, "scale-1" …) and people without an account ("Scale Person 1" …). Answers
 * {rooms, members}: the ids made.
 */
function registerScaleTestControls(router: Router<Handler>): void {
  router.post("/api/_test/message-stream", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const workspace = workspaceFor(store, body);
    const names = Array.isArray(body.rooms) ? body.rooms : [];
    if (names.length === 0 || names.some((n) => typeof n !== "string")) throw new HttpError(400, "Send the names of the rooms to post into.");
    const rooms: ConversationRecord[] = names.map((name: string) => {
      const room = store.conversationsOf(workspace.id).find((c) => c.kind === "room" && c.name === name.toLowerCase());
      if (!room) throw new HttpError(404, `There's no room called #${name}.`);
      return room;
    });
    const perSecond = whole(body, "perSecond", 1, MAX_RATE);
    const seconds = whole(body, "seconds", 1, MAX_SECONDS);
    const people = store.membersOf(workspace.id).filter((m) => m.kind === "human" && !m.removedAt && m.userId);
    if (people.length === 0) throw new HttpError(400, "That workspace has nobody to write the messages.");
    const total = perSecond * seconds;
    const start = Date.now();
    let posted = 0;
    let late = 0;
    while (posted < total) {
      const due = start + (posted * 1000) / perSecond;
      const wait = due - Date.now();
      if (wait > 0) await new Promise((done) => setTimeout(done, wait));
      // Whatever fell due while waiting is posted now, each stamped with the time it goes out.
      while (posted < total && start + (posted * 1000) / perSecond <= Date.now()) {
        const due = start + (posted * 1000) / perSecond;
        late = Math.max(late, Date.now() - due);
        const room = rooms[posted % rooms.length]!;
        const author: MemberRecord = people[posted % people.length]!;
        posted += 1;
        postMessage(ctx.app, room, author, `Busy message ${posted} of ${total} at ${Date.now()}`, null);
      }
    }
    return { posted, late: Math.round(late) };
  });

  router.post("/api/_test/workspace-at-scale", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const workspace = workspaceFor(store, body);
    const roomCount = whole(body, "rooms", 0, MAX_SCALE_ROOMS);
    const memberCount = whole(body, "members", 0, MAX_SCALE_MEMBERS);
    const people = store.membersOf(workspace.id).filter((m) => m.kind === "human" && !m.removedAt && m.userId);
    if (people.length === 0) throw new HttpError(400, "That workspace has nobody to join the rooms.");
    const at = store.now();
    const members: string[] = [];
    for (let i = 1; i <= memberCount; i++) {
      const record: MemberRecord = {
        id: store.newId("mem"),
        workspaceId: workspace.id,
        userId: null,
        kind: "human",
        handle: store.freeHandle(workspace.id, `scale${i}`),
        displayName: `Scale Person ${i}`,
        photoUrl: null,
        portraitId: null,
        email: `scale${i}@example.invalid`,
        role: "member",
        title: "",
        pronouns: "",
        about: "",
        timeZone: "UTC",
        status: null,
        hidden: false,
        removedAt: null,
        joinedAt: at,
      };
      store.members.set(record.id, record);
      members.push(record.id);
    }
    const rooms: string[] = [];
    for (let i = 1; i <= roomCount; i++) {
      let name = `scale-${i}`;
      for (let n = 2; store.conversationsOf(workspace.id).some((c) => c.kind === "room" && c.name === name); n++) name = `scale-${i}-${n}`;
      const room = store.addConversation({
        workspaceId: workspace.id,
        kind: "room",
        name,
        topic: "A room of a big workspace",
        memberIds: people.map((m) => m.id),
        createdBy: people[0]!.id,
        createdAt: at,
      });
      for (const person of people) room.lastReadAt[person.id] = at;
      publishConversation(ctx.app, room);
      rooms.push(room.id);
    }
    return { rooms, members };
  });
}
