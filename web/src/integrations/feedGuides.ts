import { FEED_SERVICE_INFO, type FeedService, type FeedSource } from "./feeds";

/*
 * What a workspace owner does in each outside service to connect its feed, what a token for
 * message buttons enables, and the state of a service's panel read from its feed source.
 */

/** A run of guide text; `bold` runs are the service's own menu words. */
export interface GuideRun {
  text: string;
  bold?: boolean;
}

export interface FeedConnectGuide {
  /** The field label of the secret the service shows, pasted back here. */
  secretLabel: string;
  steps: readonly GuideRun[];
  /** Said after the numbered steps. */
  after?: string;
}

const plain = (text: string): GuideRun => ({ text });
const bold = (text: string): GuideRun => ({ text, bold: true });

export const FEED_CONNECT_STEPS: Record<FeedService, FeedConnectGuide> = {
  linear: {
    secretLabel: "Signing secret",
    steps: [
      plain("In Linear, open Settings › API › Webhooks › New webhook. Paste the URL, pick "),
      bold("Issues"),
      plain(", "),
      bold("Comments"),
      plain(" and "),
      bold("Project updates"),
      plain(", and save. Then copy the webhook's signing secret into the field below."),
    ],
  },
  sentry: {
    secretLabel: "Client Secret",
    steps: [
      plain("In Sentry, open Settings › Custom Integrations › Create New Integration › Internal Integration. Paste the URL as its Webhook URL, turn on "),
      bold("Alert Rule Action"),
      plain(", tick "),
      bold("issue"),
      plain(" under Webhooks, and save. Then copy its Client Secret into the field below."),
    ],
    after: "For alerts, add the integration as an action on each alert rule that should post.",
  },
  pagerduty: {
    secretLabel: "Signing secret",
    steps: [
      plain(
        "In PagerDuty: Integrations › Generic Webhooks (v3) › New Webhook. Paste the URL, choose Account (or a service) as the scope, and pick the incident events. Then paste the signing secret it shows.",
      ),
    ],
  },
  vercel: {
    secretLabel: "Secret",
    steps: [
      plain(
        "In Vercel: Team Settings › Webhooks › Create Webhook. Pick the deployment events (created, succeeded, error, canceled, promoted) and the projects, paste the URL, then paste the secret Vercel shows.",
      ),
    ],
  },
  jira: {
    secretLabel: "Secret",
    steps: [
      plain(
        "In Jira: Settings › System › WebHooks › Create a WebHook. Paste the URL and the secret below, and tick Issue created, updated, deleted and Comment created. Save.",
      ),
    ],
  },
  stripe: {
    secretLabel: "Signing secret",
    steps: [
      plain(
        "In Stripe: Developers › Webhooks › Add endpoint. Paste the URL and pick events: payment_intent.payment_failed, invoice.payment_failed, invoice.paid, charge.refunded, charge.dispute.created, charge.dispute.closed, customer.subscription.created, customer.subscription.updated, customer.subscription.deleted, payout.paid, payout.failed. Then paste its signing secret (whsec_…).",
      ),
    ],
  },
  bitbucket: {
    secretLabel: "Secret",
    steps: [
      plain(
        "In Bitbucket, open the repository's Repository settings › Webhooks › Add webhook (or the workspace's settings, for every repository). Give it a title, paste the URL and the secret below, and under Triggers choose Repository: Push, Build status created and updated, and every Pull request event. Save.",
      ),
    ],
  },
};

export interface FeedButtonsGuide {
  /** What a saved token lets people do from messages. */
  enables: string;
  /** Where in the service such a token is made. */
  where: string;
  placeholder: string;
}

/** Stripe has none: its messages only open Stripe. */
export const FEED_BUTTONS: Partial<Record<FeedService, FeedButtonsGuide>> = {
  linear: {
    enables: "Let people mark issues done, reopen and take them from Quorvane.",
    where: "Linear › Settings › Security & access › Personal API keys. Best from a shared account: Linear shows changes under the key's owner.",
    placeholder: "lin_api_…",
  },
  sentry: {
    enables: "Let people resolve, reopen, archive and take issues from Quorvane.",
    where: "The same internal integration › Token. Give it Issue & Event: Read & Write, and Member: Read.",
    placeholder: "Integration token",
  },
  pagerduty: {
    enables: "Let people acknowledge, resolve and take incidents from Quorvane.",
    where:
      "A REST API key: Integrations › API Access Keys › Create New API Key (not read-only). Changes show under the clicker's own PagerDuty account, found by their email.",
    placeholder: "API key",
  },
  vercel: {
    enables: "Let people redeploy failed or canceled deployments and promote ready previews to production from Quorvane.",
    where: "An access token: Account Settings › Tokens, scoped to the team.",
    placeholder: "Access token",
  },
  jira: {
    enables: "Let people mark issues done, reopen and take them from Quorvane.",
    where: "Your Atlassian email and an API token, as email:token (Atlassian account settings › Security › API tokens).",
    placeholder: "you@example.com:ATATT…",
  },
  bitbucket: {
    enables: "Show each pull request's files and diffs in View details, and let people merge and decline pull requests from Quorvane.",
    where:
      "A repository or workspace access token (Repository settings › Access tokens) with Repositories: Read and Pull requests: Read and Write. Or a bot account's username:app-password.",
    placeholder: "Access token",
  },
};

/** What each service's entry in Settings › Connections says it brings. */
export const FEED_ABOUT: Record<FeedService, string> = {
  linear: "Rooms follow teams and hear about issues, comments and project updates. Agents can get Linear tools too.",
  sentry: "Rooms follow projects and hear about issues and alerts. Agents can get Sentry tools too.",
  pagerduty: "Rooms follow services and hear about incidents and their notes.",
  vercel: "Rooms follow projects and hear about production and preview deployments.",
  jira: "Rooms follow projects and hear about issues and comments.",
  stripe: "Rooms hear about failed payments, refunds, disputes, subscriptions and payouts.",
  bitbucket: "Rooms follow repositories and hear about pull requests, reviews, comments, pushes and failed builds.",
};

export const NO_BUTTONS_TEXT = "Messages open Stripe. Nothing that moves money is a button.";

export type FeedBadge = { tone: "danger" | "ok" | "warning" | "neutral"; text: string };

/** A feed service's panel, read from its source and whether a fresh URL is on screen. */
export interface FeedPanelState {
  /** Set up, a delivery seen and nothing turned away. */
  connected: boolean;
  badge: FeedBadge;
  /** A URL exists to show steps for (made just now, or remembered by its last characters). */
  urlKnown: boolean;
  /** The server makes the secret and shows it with the URL: no step to paste it back. */
  serverMadeSecret: boolean;
  /** The numbered steps, with whether each is finished. */
  steps: { id: "add" | "secret" | "events"; number: number; done: boolean }[];
}

export function feedPanelState(source: FeedSource, freshUrlShown: boolean): FeedPanelState {
  const delivered = Boolean(source.lastDeliveryAt);
  const connected = source.ready && delivered && !source.lastError;
  const badge: FeedBadge = !source.ready
    ? { tone: "neutral", text: "not connected" }
    : source.lastError
      ? { tone: "danger", text: "last event turned away" }
      : delivered
        ? { tone: "ok", text: "connected" }
        : { tone: "warning", text: "waiting for its first event" };
  const serverMadeSecret = source.secretFrom === "quorvane";
  const urlKnown = freshUrlShown || Boolean(source.urlHint || source.webhookUrl);
  const steps: FeedPanelState["steps"] = [{ id: "add", number: 1, done: source.ready && (delivered || !freshUrlShown) }];
  if (!serverMadeSecret) steps.push({ id: "secret", number: 2, done: source.secretSet });
  steps.push({ id: "events", number: steps.length + 1, done: connected });
  return { connected, badge, urlKnown, serverMadeSecret, steps };
}

/** "Linear", "team", "ENG"…: the words a service's panel is written with. */
export function feedWords(service: FeedService) {
  const info = FEED_SERVICE_INFO[service];
  return { label: info.label, scope: info.scopeWord, example: info.example };
}
