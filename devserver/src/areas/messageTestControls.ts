import type { Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import { structuredParts } from "./blocks.ts";
import { optionalText } from "./util.ts";

/**
 * Test control: {room (an id, or a room's name), author (a handle), body,
 * parentId?, workspaceId?} posts a message as that member, stored and sent on
 * the event stream as if they had written it. With `relay` (a relay's name) the relay is the author;
 * `blocks`, `blockState` and `card` give it structured content.
 */
export function registerMessageTestControls(router: Router<Handler>): void {
  router.post("/api/_test/message", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const room = optionalText(body, "room") ?? "";
    const workspaceId = optionalText(body, "workspaceId");
    const conversation =
      store.conversations.get(room) ??
      [...store.conversations.values()].find((c) => c.kind === "room" && c.name === room && (!workspaceId || c.workspaceId === workspaceId));
    if (!conversation) throw new HttpError(404, "No conversation has that id or room name.");
    const parts = structuredParts(body);
    const author = parts.bot ? null : store.memberByHandle(conversation.workspaceId, optionalText(body, "author") ?? "");
    if (!parts.bot && !author) throw new HttpError(404, "No member of that workspace has that handle.");
    const text = (optionalText(body, "body") ?? "").trim();
    if (!text && !parts.blocks && !parts.card) throw new HttpError(400, "Send a body.");
    const parentId = optionalText(body, "parentId");
    const parent = parentId ? store.messages.get(parentId) : undefined;
    if (parentId && (!parent || parent.roomId !== conversation.id || parent.parentId !== null)) {
      throw new HttpError(400, "That thread isn't in this conversation.");
    }
    return store.messageView(postMessage(ctx.app, conversation, author ?? null, text, parent ?? null, [], {}, (m) => Object.assign(m, parts)));
  });
}
