import { enc } from "../api/client";
import { apiRequest } from "../api/request";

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
  repository: string;
  features: string[];
}

export interface FeedSubscription {
  service: string;
  scope: string;
  features: string[];
}


export function githubApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T,>(method: "GET" | "POST", path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    subscriptions: (roomId: string) => req<GithubSubscription[]>("GET", `/api/rooms/${enc(roomId)}/github`),
    subscribe: (roomId: string, body: Record<string, unknown>) => req("POST", `/api/rooms/${enc(roomId)}/github`, body),
    unsubscribe: (roomId: string, repository: string, features: string[]) =>
      req<{ subscription?: GithubSubscription }>("POST", `/api/rooms/${enc(roomId)}/github/unsubscribe`, { repository, features }),
  };
}

export function feedsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T,>(method: "GET" | "POST", path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const withFeatures = (service: string, scope: string, features: string[]) => (features.length ? { service, scope, features } : { service, scope });
  return {
    subscriptions: (roomId: string) => req<FeedSubscription[]>("GET", `/api/rooms/${enc(roomId)}/feeds`),
    subscribe: (roomId: string, service: string, scope: string, features: string[]) =>
      req("POST", `/api/rooms/${enc(roomId)}/feeds`, withFeatures(service, scope, features)),
    unsubscribe: (roomId: string, service: string, scope: string, features: string[]) =>
      req<{ subscription?: FeedSubscription }>("POST", `/api/rooms/${enc(roomId)}/feeds/unsubscribe`, withFeatures(service, scope, features)),
  };
}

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
