import type { Handler } from "../app.ts";
import type { Router } from "../router.ts";

/** Conversations: the person's rooms, direct messages and agent chats. */
export function registerConversations(router: Router<Handler>): void {
  router.get("/api/conversations", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const archived = ctx.query.get("archived") === "1";
    return store
      .conversationsOf(workspace.id)
      .filter((c) => (c.memberIds.includes(member.id) || c.observerIds.includes(member.id)) && Boolean(c.archivedAt) === archived)
      .map((c) => store.conversationView(c, member));
  });
}
