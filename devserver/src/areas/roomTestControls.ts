import type { Handler } from "../app.ts";
import { HttpError } from "../http.ts";
import { publishConversation, newMessageRecord } from "../messaging.ts";
import type { Router } from "../router.ts";
import { optionalText, requireText } from "./util.ts";

const ROOM_NAME = /^[a-z0-9][a-z0-9_-]{0,79}$/;
const MAX_MESSAGES = 10000;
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
