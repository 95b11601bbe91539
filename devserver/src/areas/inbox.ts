import type { Handler } from "../app.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { readableConversation } from "./conversations.ts";
import { notFound } from "./util.ts";

interface FollowState {
  following: boolean;
  muted: boolean;
}

/** Per store (a reset starts afresh): "<member id>|<thread root id>" → what the person chose. */
const chosen = new WeakMap<Store, Map<string, FollowState>>();

function choices(store: Store): Map<string, FollowState> {
  let map = chosen.get(store);
  if (!map) chosen.set(store, (map = new Map()));
  return map;
}

/**
 * Threads in a person's inbox: whether they follow or muted one. Without a
 * choice, a person follows the threads they started or replied in.
 */
export function registerInbox(router: Router<Handler>): void {
  const threadOf = (ctx: Parameters<Handler>[0]) => {
    const store = ctx.app.store;
    const root = store.messages.get(ctx.params.rootId!);
    if (!root || root.parentId !== null) throw notFound("thread");
    const { member } = readableConversation(ctx, root.roomId);
    return { store, root, member, key: `${member.id}|${root.id}` };
  };

  router.get("/api/inbox/threads/:rootId", (ctx) => {
    const { store, root, member, key } = threadOf(ctx);
    const choice = choices(store).get(key);
    if (choice) return { rootId: root.id, ...choice };
    const tookPart = root.authorMemberId === member.id || store.repliesTo(root.id).some((reply) => reply.authorMemberId === member.id);
    return { rootId: root.id, following: tookPart, muted: false };
  });

  // {following} or {muted}: following a thread unmutes it, muting it stops following.
  router.put("/api/inbox/threads/:rootId", async (ctx) => {
    const { store, root, key } = threadOf(ctx);
    const body = await ctx.json();
    let state: FollowState;
    if (typeof body.following === "boolean") state = { following: body.following, muted: false };
    else if (typeof body.muted === "boolean") state = { following: false, muted: body.muted };
    else throw new HttpError(400, "Send {following: true or false} or {muted: true or false}.");
    choices(store).set(key, state);
    return { rootId: root.id, ...state };
  });
}
