import { useMemo } from "react";
import { enc } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";
import { useWorkspace } from "../workspace/context";

/*
 * Room subscriptions to outside services: the services a room can follow,
 * their words, and the thin clients of the room's GitHub and feed
 * subscriptions.
 */

export const FEED_SERVICES = ["linear", "sentry", "pagerduty", "vercel", "jira", "stripe", "bitbucket"] as const;
export type FeedService = (typeof FEED_SERVICES)[number];

export interface FeedServiceInfo {
  label: string;
  scopeWord: string;
  example: string;
  features: string[];
  /** Words for "*". */
  everyScope: string;
  glyph: string;
}

export const FEED_SERVICE_INFO: Record<FeedService, FeedServiceInfo> = {
  linear: { label: "Linear", scopeWord: "team", example: "ENG", features: ["issues", "comments", "projects"], everyScope: "every team", glyph: "linear" },
  sentry: { label: "Sentry", scopeWord: "project", example: "web", features: ["issues", "alerts", "metrics"], everyScope: "every project", glyph: "sentry" },
  pagerduty: { label: "PagerDuty", scopeWord: "service", example: "checkout-api", features: ["incidents", "notes"], everyScope: "every service", glyph: "pagerduty" },
  vercel: { label: "Vercel", scopeWord: "project", example: "web", features: ["production", "previews"], everyScope: "every project", glyph: "vercel" },
  jira: { label: "Jira", scopeWord: "project", example: "OPS", features: ["issues", "comments"], everyScope: "every project", glyph: "jira" },
  stripe: { label: "Stripe", scopeWord: "mode", example: "live", features: ["payments", "disputes", "subscriptions", "payouts"], everyScope: "live and test", glyph: "stripe" },
  bitbucket: { label: "Bitbucket", scopeWord: "repository", example: "acme/web", features: ["pulls", "pushes", "pipelines", "comments"], everyScope: "every repository", glyph: "bitbucket" },
};

/** How a subscription's scope reads: "*" as the service's every-scope words, Linear and Jira keys upper-cased. */
export function feedScopeLabel(service: FeedService, scope: string): string {
  if (scope === "*") return FEED_SERVICE_INFO[service].everyScope;
  return service === "linear" || service === "jira" ? scope.toUpperCase() : scope;
}

export interface GithubSubscription {
  id?: string;
  repository: string;
  features: string[];
  branches?: string[] | null;
  labels?: string[];
  skipDrafts?: boolean;
  onlyMembers?: boolean;
  skipBots?: boolean;
  workflowMode?: "all" | "changes" | "failures";
  workflowNames?: string[];
  workflowEvents?: string[];
  workflowLogs?: boolean;
}

export interface FeedSubscription {
  service: string;
  scope: string;
  features: string[];
}


export interface GithubAppSettings {
  configured: boolean;
  verifiedAt?: string | null;
  appId?: number | null;
  botLogin?: string | null;
  installations?: { id: number | string; account: string; type: string }[];
  installUrl?: string | null;
  signIn?: boolean;
  appSettingsUrl?: string | null;
  signInCallbackUrl?: string | null;
  webhookUrl?: string | null;
}

export interface GithubLink {
  memberId: string;
  login: string;
  status: "claimed" | "confirmed";
  confirmedBy?: string | null;
  signedInAt?: string | null;
  actsAsSelf?: boolean;
}

/** The app's progress: its verification and its installations; a change means the browser step finished. */
export function githubAppSignature(settings: Pick<GithubAppSettings, "verifiedAt" | "installations"> | null | undefined): string {
  return `${settings?.verifiedAt ?? ""}|${(settings?.installations ?? []).map((i) => i.id).join(",")}`;
}

export function githubApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T,>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const project = (id: string) => `/api/projects/${enc(id)}`;
  return {
    settings: () => req<GithubAppSettings>("GET", "/api/workspace/github"),
    save: (body: { appId: number; privateKey?: string; webhookSecret?: string }) => req("PUT", "/api/workspace/github", body),
    saveSignIn: (body: { clientSecret: string } | { clientId: null }) => req("PUT", "/api/workspace/github", body),
    verify: () => req("POST", "/api/workspace/github/verify", {}),
    startManifest: () => req<{ url: string; reachable: boolean; webhookUrl: string }>("POST", "/api/workspace/github/manifest", {}),
    startInstall: () => req<{ url: string }>("POST", "/api/workspace/github/install", {}),
    removeInstallation: (id: string | number) =>
      req<{ removed: number; keptOnGithub: boolean }>("DELETE", `/api/workspace/github/installations/${enc(String(id))}`),
    disconnect: () => req("DELETE", "/api/workspace/github"),
    links: () => req<GithubLink[]>("GET", "/api/workspace/github/links"),
    confirm: (login: string) => req("POST", `/api/workspace/github/links/${enc(login)}/confirm`, {}),
    unlink: (login: string) => req("DELETE", `/api/workspace/github/links/${enc(login)}`),
    remind: () => req<{ sent: number }>("POST", "/api/workspace/github/remind", {}),
    claim: (login: string) => req("PUT", "/api/me/github", { login }),
    signIn: (body: { act?: boolean; identifyOnly?: boolean } = {}) => req<{ url: string }>("POST", "/api/me/github/sign-in", body),
    stopActing: () => req("DELETE", "/api/me/github/act"),
    unlinkMine: () => req("DELETE", "/api/me/github"),
    repositories: () => req<string[]>("GET", "/api/workspace/github/repositories"),
    subscriptions: (roomId: string) => req<GithubSubscription[]>("GET", `/api/rooms/${enc(roomId)}/github`),
    subscribe: (roomId: string, body: Record<string, unknown>) => req("POST", `/api/rooms/${enc(roomId)}/github`, body),
    updateSubscription: (roomId: string, followId: string, settings: Record<string, unknown>) =>
      req<GithubSubscription>("PUT", `/api/rooms/${enc(roomId)}/github/${enc(followId)}`, settings),
    unsubscribe: (roomId: string, repository: string, features: string[]) =>
      req<{ subscription?: GithubSubscription }>("POST", `/api/rooms/${enc(roomId)}/github/unsubscribe`, { repository, features }),
    appRepositories: () => req<unknown[]>("GET", "/api/workspace/github/app-repositories"),
    pickRepository: (projectId: string, pick: { installationId: number | string; fullName: string }) =>
      req("POST", `${project(projectId)}/repositories/pick`, pick),
    setRepository: (projectId: string, repositoryId: string, settings: { installationId: number | string | null; agentId: string | null; rules: unknown }) =>
      req("PUT", `${project(projectId)}/repositories/${enc(repositoryId)}/github`, settings),
    checkRepository: (projectId: string, repositoryId: string) =>
      req<{ repository: unknown; actingAs: unknown }>("POST", `${project(projectId)}/repositories/${enc(repositoryId)}/github/check`, {}),
    deliveries: (projectId: string) => req<unknown[]>("GET", `${project(projectId)}/github-deliveries`),
    reconcileTask: (todoId: string) => req<{ settled: boolean }>("POST", `/api/todos/${enc(todoId)}/github/reconcile`, {}),
  };
}

export function useGithubApi() {
  const { account, api } = useWorkspace();
  return useMemo(() => githubApi(account.server, account.token, api.workspaceId), [account.server, account.token, api.workspaceId]);
}

/** One service's set-up for the workspace; a service never connected reads as `NOT_CONNECTED`. */
export interface FeedSource {
  service: string;
  ready: boolean;
  enabled: boolean;
  secretSet: boolean;
  secretFrom?: string;
  urlHint?: string | null;
  webhookUrl?: string;
  signingSecret?: string;
  reachable: boolean;
  lastDeliveryAt: string | null;
  lastError: string | null;
  rooms: { roomId: string; roomName: string; scope: string }[];
  buttons: boolean;
  tokenHint?: string | null;
  /** Bitbucket only: people may link their accounts (an OAuth consumer is set), its key and callback. */
  signIn?: boolean;
  oauthKey?: string | null;
  signInCallbackUrl?: string | null;
  /** Bitbucket only: whose linked account the relay uses instead of a token. */
  relayAccount?: string | null;
}

export const NOT_CONNECTED: Omit<FeedSource, "service"> = {
  ready: false,
  enabled: true,
  secretSet: false,
  lastDeliveryAt: null,
  lastError: null,
  rooms: [],
  reachable: true,
  buttons: false,
};

/** This member's Bitbucket account, as their profile shows it. */
export interface BitbucketMe {
  account: { nickname: string } | null;
  /** The workspace lets people link Bitbucket accounts. */
  signIn: boolean;
  actsAsSelf: boolean;
}

export function feedsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T,>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const withFeatures = (service: string, scope: string, features: string[]) => (features.length ? { service, scope, features } : { service, scope });
  return {
    sources: () => req<FeedSource[]>("GET", "/api/workspace/feeds"),
    makeUrl: (service: string) => req<FeedSource>("POST", `/api/workspace/feeds/${enc(service)}/url`, {}),
    update: (service: string, patch: Record<string, unknown>) => req<FeedSource>("PUT", `/api/workspace/feeds/${enc(service)}`, patch),
    remove: (service: string) => req<FeedSource>("DELETE", `/api/workspace/feeds/${enc(service)}`),
    subscriptions: (roomId: string) => req<FeedSubscription[]>("GET", `/api/rooms/${enc(roomId)}/feeds`),
    subscribe: (roomId: string, service: string, scope: string, features: string[]) =>
      req<FeedSubscription | Record<string, never>>("POST", `/api/rooms/${enc(roomId)}/feeds`, withFeatures(service, scope, features)),
    unsubscribe: (roomId: string, service: string, scope: string, features: string[]) =>
      req<{ subscription?: FeedSubscription }>("POST", `/api/rooms/${enc(roomId)}/feeds/unsubscribe`, withFeatures(service, scope, features)),
    bitbucketMe: () => req<BitbucketMe>("GET", "/api/me/bitbucket"),
    bitbucketSignIn: (act: boolean) => req<{ url: string }>("POST", "/api/me/bitbucket/sign-in", { act }),
    bitbucketStopActing: () => req("DELETE", "/api/me/bitbucket/act"),
    bitbucketUnlink: () => req("DELETE", "/api/me/bitbucket"),
  };
}

export function useFeedsApi() {
  const { account, api } = useWorkspace();
  return useMemo(() => feedsApi(account.server, account.token, api.workspaceId), [account.server, account.token, api.workspaceId]);
}

/** The event families a follow of each service can hear. */
export const FEED_FAMILIES: Record<FeedService, readonly { id: string; label: string; detail: string }[]> = {
  linear: [
    { id: "issues", label: "Issues", detail: "Opened, moved, assigned, reprioritised, deleted" },
    { id: "comments", label: "Comments", detail: "On issues" },
    { id: "projects", label: "Project updates", detail: "In rooms that follow every team" },
  ],
  sentry: [
    { id: "issues", label: "Issues", detail: "New, regressed, resolved, archived, assigned" },
    { id: "alerts", label: "Alerts", detail: "Issue alert rules that fire" },
    { id: "metrics", label: "Metric alerts", detail: "Critical, warning, resolved" },
  ],
  pagerduty: [
    { id: "incidents", label: "Incidents", detail: "Triggered, acknowledged, resolved, reassigned" },
    { id: "notes", label: "Notes", detail: "Added to incidents" },
  ],
  vercel: [
    { id: "production", label: "Production", detail: "Production deployments" },
    { id: "previews", label: "Previews", detail: "Preview deployments" },
  ],
  jira: [
    { id: "issues", label: "Issues", detail: "Created, updated, deleted" },
    { id: "comments", label: "Comments", detail: "On issues" },
  ],
  stripe: [
    { id: "payments", label: "Payments", detail: "Failed payments and invoices, refunds" },
    { id: "disputes", label: "Disputes", detail: "Opened and closed" },
    { id: "subscriptions", label: "Subscriptions", detail: "Starting or ending" },
    { id: "payouts", label: "Payouts", detail: "Paid or failed" },
  ],
  bitbucket: [
    { id: "pulls", label: "Pull requests", detail: "Opened, updated, approved, changes asked for, merged, declined" },
    { id: "comments", label: "Comments", detail: "On pull requests" },
    { id: "pushes", label: "Pushes", detail: "Commits and tags" },
    { id: "pipelines", label: "Builds", detail: "Pipelines and CI that fail, and pass again" },
  ],
};

/** The scope field's placeholder, per service. */
export const FEED_SCOPE_PLACEHOLDER: Record<FeedService, string> = {
  linear: "Team key, like ENG",
  sentry: "Project slug, like web",
  pagerduty: "Service name or id, like checkout-api",
  vercel: "Project name, like web",
  jira: "Project key, like OPS",
  stripe: "live or test",
  bitbucket: "workspace/repo, or a workspace for all of it",
};

/** What each service's room tab says first. */
export const FEED_LEAD: Record<FeedService, string> = {
  linear: "The Linear relay posts what happens on these teams here. Each issue gets one message, kept up to date, with the rest in its thread.",
  sentry: "The Sentry relay posts these projects' issues and alerts here. Each issue gets one message, kept up to date, with alerts in its thread.",
  pagerduty:
    "The PagerDuty relay posts these services' incidents here. Each incident gets one message, kept up to date: triggered, acknowledged, resolved, and who's on it. Notes go in its thread.",
  vercel: "The Vercel relay posts these projects' deployments here. Each deployment gets one message, Building, then Ready or Failed, with a Visit link.",
  jira: "The Jira relay posts what happens on these projects here. Each issue gets one message, kept up to date, with the rest in its thread.",
  stripe:
    "The Stripe relay posts failed payments and invoices, refunds, disputes, subscriptions starting or ending, and payouts here. Each gets one message.",
  bitbucket:
    "The Bitbucket relay posts these repositories' pull requests, pushes and failed builds here. Each pull request gets one message, kept up to date, with approvals, comments and merges in its thread.",
};

/** What each service's relay says of itself on its card. */
export const FEED_RELAY_TEXT: Record<FeedService, string> = {
  linear: "Posts what happens in Linear in the rooms that follow a team.",
  sentry: "Posts Sentry issues and alerts in the rooms that follow a project.",
  pagerduty: "Posts PagerDuty incidents in the rooms that follow a service.",
  vercel: "Posts Vercel deployments in the rooms that follow a project.",
  jira: "Posts what happens in Jira in the rooms that follow a project.",
  stripe: "Posts Stripe payments, disputes, subscriptions and payouts in the rooms that follow it.",
  bitbucket: "Posts Bitbucket pull requests, pushes and builds in the rooms that follow a repository.",
};

export function isFeedService(kind: string): kind is FeedService {
  return (FEED_SERVICES as readonly string[]).includes(kind);
}
