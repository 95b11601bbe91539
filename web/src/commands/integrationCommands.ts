import { FEED_SERVICE_INFO, FEED_SERVICES, type FeedService } from "../integrations/feeds";
import { builtinCommand, type ReadAnswer, type SlashCommand } from "./language";

/* /github and the feed commands: reading their words, and their help texts. */

const GITHUB_FEATURES = ["issues", "pulls", "commits", "releases", "deployments", "reviews", "comments", "branches", "workflows"];

export type GithubValue =
  | { action: "help" }
  | { action: "list" }
  | { action: "unsubscribe"; repository: string; features: string[] }
  | {
      action: "subscribe";
      repository: string;
      features: string[];
      branches?: string[] | null;
      labels?: string[];
      workflowMode?: "all" | "changes" | "failures";
      workflowNames?: string[];
      workflowEvents?: string[];
      skipDrafts?: boolean;
      onlyMembers?: boolean;
      skipBots?: boolean;
    };

export type FeedValue = { action: "help" } | { action: "list" } | { action: "subscribe" | "unsubscribe"; scope: string; features: string[] };

const fail = (error: string): { ok: false; error: string } => ({ ok: false, error });

/** Words split at blanks, where double-quoted parts may hold blanks. */
function githubWords(text: string): string[] {
  return text.match(/(?:"[^"]*"?|\S)+/g) ?? [];
}

const commaList = (value: string) =>
  value
    .split(",")
    .map((v) => v.trim())
    .filter(Boolean);

const ON = ["on", "yes", "true"];
const OFF = ["off", "no", "false"];

export function readGithubCommand(text: string): ReadAnswer<GithubValue> {
  const words = githubWords(text.trim());
  const action = (words[0] ?? "help").toLowerCase();
  if (action === "help" || action === "?") return { ok: true, value: { action: "help" } };
  if (action === "list" || (action === "subscribe" && words[1]?.toLowerCase() === "list")) return { ok: true, value: { action: "list" } };
  if (action !== "subscribe" && action !== "unsubscribe") return fail("Try /github subscribe owner/repo, /github list, or /github help for everything it does.");
  const raw = words[1];
  if (action === "unsubscribe" && raw === undefined) return { ok: true, value: { action: "unsubscribe", repository: "*", features: [] } };
  const repository = (raw ?? "")
    .replace(/^https?:\/\/(www\.)?github\.com\//i, "")
    .replace(/\/+$/, "")
    .replace(/\.git$/i, "");
  if (!/^[A-Za-z0-9-]{1,39}\/[A-Za-z0-9._-]{1,100}$/.test(repository)) return fail(`Which repository? /github ${action} owner/repo`);
  const features: string[] = [];
  const options: Record<string, unknown> = {};
  let workflowsAdded = false;
  const addWorkflows = () => {
    if (!workflowsAdded) features.push("workflows");
    workflowsAdded = true;
  };
  for (const word of words.slice(2)) {
    const colon = word.indexOf(":");
    const key = colon > 0 ? word.slice(0, colon).toLowerCase() : "";
    const value = colon > 0 ? word.slice(colon + 1) : "";
    if (action === "subscribe" && colon > 0 && value) {
      const lower = value.toLowerCase();
      if (key === "branches") {
        const names = commaList(value);
        options.branches = names.length === 0 || (names.length === 1 && names[0]!.toLowerCase() === "default") ? null : names;
        continue;
      }
      if (key === "labels") {
        options.labels = commaList(value);
        continue;
      }
      if (key === "workflows") {
        if (!["all", "changes", "failures"].includes(lower)) return fail("workflows: is all (every run), failures, or changes (failures and the fix after).");
        options.workflowMode = lower;
        addWorkflows();
        continue;
      }
      if (key === "workflow") {
        options.workflowNames = (value.match(/(?:"[^"]*"?|[^,])+/g) ?? []).map((n) => n.trim().replace(/"/g, "")).filter(Boolean);
        addWorkflows();
        continue;
      }
      if (key === "on") {
        options.workflowEvents = commaList(value).map((v) => v.toLowerCase());
        addWorkflows();
        continue;
      }
      if (key === "drafts" || key === "bots") {
        const off = OFF.includes(lower);
        if (!off && !ON.includes(lower)) {
          return fail(key === "drafts" ? "drafts: is on (hear about draft pull requests) or off (only once they're ready)." : "bots: is on, or off to skip Dependabot, Renovate and other bots.");
        }
        options[key === "drafts" ? "skipDrafts" : "skipBots"] = off;
        continue;
      }
      if (key === "people") {
        if (lower !== "workspace" && lower !== "everyone") return fail("people: is everyone, or workspace for only people linked to this workspace.");
        options.onlyMembers = lower === "workspace";
        continue;
      }
    }
    const feature = word.toLowerCase();
    if (!GITHUB_FEATURES.includes(feature)) return fail(`“${word}” isn't something to follow. Choose from ${GITHUB_FEATURES.join(", ")}.`);
    features.push(feature);
  }
  if (action === "unsubscribe") return { ok: true, value: { action, repository, features } };
  return { ok: true, value: { action: "subscribe", repository, features, ...options } };
}

export function readFeedCommand(service: FeedService, text: string): ReadAnswer<FeedValue> {
  const info = FEED_SERVICE_INFO[service];
  const words = text.trim().split(/\s+/).filter(Boolean);
  const action = (words[0] ?? "help").toLowerCase();
  if (action === "help" || action === "?") return { ok: true, value: { action: "help" } };
  if (action === "list") return { ok: true, value: { action: "list" } };
  if (action !== "subscribe" && action !== "unsubscribe") return fail(`Try /${service} subscribe ${info.example}, /${service} list, or /${service} help.`);
  const scope = words[1];
  if (!scope) return fail(`Which ${info.scopeWord}? /${service} ${action} ${info.example}`);
  const features = words.slice(2).map((w) => w.toLowerCase().replace(/,$/, ""));
  const unknown = features.filter((f) => !info.features.includes(f));
  if (unknown.length) return fail(`${info.label} has no ${unknown.join(", ")}: choose from ${info.features.join(", ")}.`);
  return { ok: true, value: { action, scope, features } };
}

export const GITHUB_HELP = [
  "**Follow a repository in this room**",
  "`/github subscribe owner/repo` — the workspace's GitHub App must be installed on the repository (a workspace owner connects GitHub in Settings › Workspace › Connections).",
  "`/github list` shows what this room follows. `/github unsubscribe owner/repo` stops it, or stops only the features you name; `/github unsubscribe` alone stops every repository here.",
  "",
  "**What the room hears**",
  "On unless you turn them off: issues, pulls, commits, releases, deployments. Added by name: reviews, comments, branches, workflows (GitHub Actions). Subscribing again only adds.",
  "",
  "**Filters**",
  "- `branches:main,release/*` — for commits and Actions; the default branch unless you name others, `*` for every branch.",
  "- `labels:bug,-wip` — only issues and pull requests with one of the labels; a minus leaves one out.",
  "- `drafts:off` — a pull request only once it's ready for review.",
  "- `bots:off` — nothing by Dependabot, Renovate or other apps.",
  "- `people:workspace` — only people who linked their GitHub login here.",
  "",
  "**GitHub Actions**",
  "- `workflows:all` every run, updated live; `workflows:changes` (the default) failures and the first pass after one; `workflows:failures` failures only.",
  '- `workflow:CI,"Deploy prod"` only these workflows; `on:push,pull_request` only runs started like this.',
  "- A failed run says which job and step failed; a workspace owner can also show the end of its log in Room details › GitHub.",
  "",
  "Pull requests get one message each, kept up to date with assignee, checks and reviews; everything after goes in its thread. All of this has buttons in Room details › GitHub.",
].join("\n");

const FEED_HELP_PARTS: Record<FeedService, { by: string; covers: string; posted: string }> = {
  linear: { by: "the team's key (the letters before its issue numbers)", covers: "issues (opened, moved, assigned, reprioritised, deleted), comments, projects (project updates, in rooms that follow *)", posted: "One message per issue, kept up to date with status, priority, assignee and labels; what happens next goes in its thread." },
  sentry: { by: "the project's slug", covers: "issues (new, regressed, resolved, archived, assigned), alerts (issue alert rules that fire), metrics (metric alerts: critical, warning, resolved)", posted: "One message per issue with its events and users, kept up to date; alerts and what happens next go in its thread." },
  pagerduty: { by: "the service's name (lower case, spaces as dashes) or its id", covers: "incidents (triggered, acknowledged, resolved), notes", posted: "One message per incident, kept up to date: triggered, acknowledged, resolved, and who is on it; notes go in its thread." },
  vercel: { by: "the project's name", covers: "production and previews (deployments)", posted: "One message per deployment: Building, then Ready or Failed, with a Visit link." },
  jira: { by: "the project's key", covers: "issues (created, updated, deleted), comments", posted: "One message per issue, kept up to date with status, priority and assignee; what happens next goes in its thread." },
  stripe: { by: "live, test", covers: "payments (failed payments and invoices, refunds), disputes, subscriptions (starting or ending), payouts", posted: "One message each; messages open Stripe, and nothing that moves money is a button." },
  bitbucket: { by: "workspace/repository, a Bitbucket workspace for all its repositories", covers: "pulls (opened, updated, approved, changes asked for, merged, declined), comments, pushes (commits and tags), pipelines (builds that fail, and pass again)", posted: "One message per pull request, kept up to date with reviews and changed files; View details shows description, files and diffs; approvals, comments and merges go in its thread." },
};

function feedHeading(service: FeedService): string {
  const info = FEED_SERVICE_INFO[service];
  return service === "stripe" ? "Follow Stripe in this room" : `Follow a ${info.label} ${info.scopeWord} in this room`;
}

export const FEED_HELP: Record<FeedService, string> = Object.fromEntries(
  FEED_SERVICES.map((service) => {
    const info = FEED_SERVICE_INFO[service];
    const parts = FEED_HELP_PARTS[service];
    return [
      service,
      [
        `**${feedHeading(service)}**`,
        `\`/${service} subscribe ${info.example}\` — subscribe by ${parts.by}, or * for all. A workspace owner sets ${info.label} up first in Settings › Workspace › Connections.`,
        `\`/${service} list\` shows what this room follows; \`/${service} unsubscribe ${info.example}\` stops it, or stops only the features you name.`,
        "",
        "**What the room hears**",
        parts.covers + ".",
        `All on unless you name some: \`/${service} subscribe ${info.example} ${info.features[0]}\`.`,
        "",
        parts.posted,
      ].join("\n"),
    ];
  }),
) as Record<FeedService, string>;

const FEED_EXAMPLES: Record<FeedService, [string, string]> = {
  linear: ["/linear subscribe * projects", "/linear unsubscribe ENG comments"],
  sentry: ["/sentry subscribe api issues alerts", "/sentry unsubscribe web metrics"],
  pagerduty: ["/pagerduty subscribe * incidents", "/pagerduty unsubscribe checkout-api notes"],
  vercel: ["/vercel subscribe web production", "/vercel unsubscribe web previews"],
  jira: ["/jira subscribe * issues", "/jira unsubscribe OPS comments"],
  stripe: ["/stripe subscribe * disputes payouts", "/stripe unsubscribe live subscriptions"],
  bitbucket: ["/bitbucket subscribe acme/web pulls pipelines", "/bitbucket unsubscribe acme/web pushes"],
};

export const GITHUB_COMMAND: SlashCommand = builtinCommand({
  name: "github",
  group: "workspace",
  places: ["room"],
  description: "Follow a GitHub repository in this room",
  args: [
    { name: "subscribe|unsubscribe|list|help", optional: true },
    { name: "owner/repo", optional: true },
    { name: "features…", optional: true },
  ],
  examples: [
    "/github help",
    "/github subscribe acme/atlas",
    "/github subscribe acme/atlas reviews workflows",
    "/github subscribe acme/atlas workflows:all workflow:CI,Deploy on:push",
    "/github subscribe acme/atlas branches:main,release/*",
    "/github subscribe acme/atlas labels:bug,-wip drafts:off bots:off",
    "/github subscribe acme/atlas people:workspace",
    "/github unsubscribe acme/atlas commits",
    "/github list",
  ],
  read: (rest) => readGithubCommand(rest),
});

export const FEED_COMMANDS: SlashCommand[] = FEED_SERVICES.map((service) => {
  const info = FEED_SERVICE_INFO[service];
  return builtinCommand({
    name: service,
    group: "workspace",
    places: ["room"],
    description: service === "stripe" ? "Follow Stripe in this room" : `Follow a ${info.label} ${info.scopeWord} in this room`,
    args: [
      { name: "subscribe|unsubscribe|list|help", optional: true },
      { name: info.scopeWord, optional: true },
      { name: "features…", optional: true },
    ],
    examples: [`/${service} help`, `/${service} subscribe ${info.example}`, ...FEED_EXAMPLES[service], `/${service} list`],
    read: (rest) => readFeedCommand(service, rest),
  });
});
