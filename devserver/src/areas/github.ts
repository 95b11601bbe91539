import type { Handler } from "../app.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { commandsState, type GithubFollowRecord } from "./commands.ts";
import { readableConversation } from "./conversations.ts";

/*
 * The workspace's GitHub side that rooms use: the repositories its app reaches (409 until the app
 * is connected) and each room follow's settings. The failed-job log switch is for owners only.
 */

const FAMILIES = ["issues", "pulls", "commits", "releases", "deployments", "reviews", "comments", "branches", "workflows"];
const MODES = ["all", "changes", "failures"];
const RUN_EVENTS = ["push", "pull_request", "schedule", "workflow_dispatch", "release", "merge_group"];

const connected = new WeakMap<Store, Map<string, string[]>>();
function installs(store: Store): Map<string, string[]> {
  let map = connected.get(store);
  if (!map) connected.set(store, (map = new Map()));
  return map;
}

/** The demo's app is installed on "acme" and reaches three repositories. */
export function seedGithub(store: Store, workspaceId: string): void {
  installs(store).set(workspaceId, ["acme/web", "acme/api", "acme/docs"]);
}

const texts = (value: unknown, field: string): string[] => {
  if (!Array.isArray(value) || value.some((v) => typeof v !== "string")) throw new HttpError(400, `Send ${field} as a list of names.`);
  return value.map((v: string) => v.trim()).filter(Boolean);
};

export function registerGithub(router: Router<Handler>): void {
  router.get("/api/workspace/github/repositories", (ctx) => {
    const { workspace } = ctx.membership();
    const repos = installs(ctx.app.store).get(workspace.id);
    if (!repos) throw new HttpError(409, "GitHub isn't connected to this workspace.");
    return repos;
  });

  router.put("/api/rooms/:roomId/github/:followId", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    const follow = (commandsState(ctx.app.store).github.get(conversation.id) ?? []).find((f) => f.id === ctx.params.followId);
    if (!follow) throw new HttpError(404, "This room doesn't follow that repository.");
    const body = await ctx.json();
    const next: Partial<GithubFollowRecord> = {};
    if (body.features !== undefined) {
      const features = texts(body.features, "features").filter((f) => FAMILIES.includes(f));
      if (features.length === 0) throw new HttpError(400, "Follow at least one thing here, or unfollow the repository.");
      next.features = features;
    }
    if (body.branches !== undefined) next.branches = body.branches === null ? null : texts(body.branches, "branches");
    if (body.labels !== undefined) next.labels = texts(body.labels, "labels");
    for (const flag of ["skipDrafts", "onlyMembers", "skipBots"] as const) if (typeof body[flag] === "boolean") next[flag] = body[flag];
    if (body.workflowMode !== undefined) {
      if (!MODES.includes(String(body.workflowMode))) throw new HttpError(400, "Choose every run, failures and fixes, or failures only.");
      next.workflowMode = body.workflowMode as GithubFollowRecord["workflowMode"];
    }
    if (body.workflowNames !== undefined) next.workflowNames = texts(body.workflowNames, "workflow names");
    if (body.workflowEvents !== undefined) next.workflowEvents = texts(body.workflowEvents, "run triggers").filter((e) => RUN_EVENTS.includes(e));
    if (typeof body.workflowLogs === "boolean" && body.workflowLogs !== follow.workflowLogs) {
      if (member.role !== "owner") throw new HttpError(403, "Only a workspace owner chooses whether failed jobs' logs show.");
      next.workflowLogs = body.workflowLogs;
    }
    Object.assign(follow, next);
    return follow;
  });
}
