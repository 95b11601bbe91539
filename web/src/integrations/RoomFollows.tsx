import { useEffect, useState } from "react";
import type { Conversation } from "../api/types";
import { BotAvatar, Button, ConfirmButton, Icon, TextInput, useToast } from "../ui";
import {
  FEED_FAMILIES,
  FEED_LEAD,
  FEED_SCOPE_PLACEHOLDER,
  FEED_SERVICES,
  FEED_SERVICE_INFO,
  feedScopeLabel,
  isFeedService,
  useFeedsApi,
  type FeedService,
  type FeedSubscription,
} from "./feeds";
import "./relays.css";

/* A room's "Follows" tab: which scopes of the outside services it follows, and what it hears of each. */

const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "That didn't work. Try again.");

/** The follow's families after one is switched; null when that would leave none. */
export function switchedFamilies(features: readonly string[], id: string): string[] | null {
  const next = features.includes(id) ? features.filter((f) => f !== id) : [...features, id];
  return next.length === 0 ? null : next;
}

function FeedFollowRow({
  room,
  subscription,
  onChange,
  onRemoved,
}: {
  room: Conversation;
  subscription: FeedSubscription;
  onChange: (next: FeedSubscription) => void;
  onRemoved: () => void;
}) {
  const feeds = useFeedsApi();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const service = subscription.service as FeedService;
  const info = FEED_SERVICE_INFO[service];
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const toggle = (id: string) => {
    if (!switchedFamilies(subscription.features, id)) {
      toast(`Follow at least one thing here, or unfollow the ${info.scopeWord}.`, { tone: "danger" });
      return;
    }
    void run(async () => {
      if (subscription.features.includes(id)) {
        const answer = await feeds.unsubscribe(room.id, service, subscription.scope, [id]);
        if (answer.subscription) onChange(answer.subscription);
        else onRemoved();
      } else {
        const answer = await feeds.subscribe(room.id, service, subscription.scope, [id]);
        onChange("service" in answer && answer.service ? (answer as FeedSubscription) : { ...subscription, features: [...subscription.features, id] });
      }
    });
  };
  return (
    <div className="qv-follow" aria-label={`${info.label}: ${feedScopeLabel(service, subscription.scope)}`} role="group">
      <div className="qv-follow__head">
        <strong>{subscription.scope === "*" ? `${info.label}: ${info.everyScope}` : feedScopeLabel(service, subscription.scope)}</strong>
        <ConfirmButton
          confirmLabel="Unfollow"
          disabled={busy}
          onConfirm={() =>
            void run(async () => {
              await feeds.unsubscribe(room.id, service, subscription.scope, []);
              onRemoved();
            })
          }
        >
          Unfollow
        </ConfirmButton>
      </div>
      <div role="group" aria-label="What this room hears about" className="qv-bt-events">
        {FEED_FAMILIES[service].map((family) => {
          const on = subscription.features.includes(family.id);
          return (
            <button
              key={family.id}
              type="button"
              title={family.detail}
              aria-pressed={on}
              disabled={busy}
              className={on ? "qv-bt-events__item qv-bt-events__item--on" : "qv-bt-events__item"}
              onClick={() => toggle(family.id)}
            >
              {family.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}

function RoomServiceFollows({ room, service, onCount }: { room: Conversation; service: FeedService; onCount: (n: number) => void }) {
  const feeds = useFeedsApi();
  const toast = useToast();
  const info = FEED_SERVICE_INFO[service];
  const [follows, setFollows] = useState<FeedSubscription[] | null>(null);
  const [ready, setReady] = useState<boolean | null>(null);
  const [scope, setScope] = useState("");
  const [busy, setBusy] = useState(false);

  const load = () =>
    feeds.subscriptions(room.id).then(
      (list) => setFollows(list.filter((f) => f.service === service)),
      (failure) => {
        setFollows([]);
        toast(messageOf(failure), { tone: "danger" });
      },
    );
  useEffect(() => {
    void load();
    feeds.sources().then(
      (sources) => setReady(Boolean(sources.find((s) => s.service === service)?.ready)),
      () => setReady(false),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `load` is made at every render
  }, [room.id, service, feeds]);
  useEffect(() => {
    if (follows) onCount(follows.length);
  }, [follows, onCount]);

  const follow = async (what: string) => {
    setBusy(true);
    try {
      await feeds.subscribe(room.id, service, what, []);
      setScope("");
      await load();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const everything = follows?.some((f) => f.scope === "*") ?? false;

  return (
    <div className="qv-follows__service">
      <p className="qv-follows__lead">
        <BotAvatar name={info.label} kind={service} size={22} /> {FEED_LEAD[service]} You can also type <code>{`/${service} subscribe ${info.example}`}</code>.
      </p>
      {ready === false ? (
        <p className="qv-bt-part__note">
          Following a {info.scopeWord} needs {info.label} set up for the workspace. A workspace owner does that in Settings › Workspace › Connections.
        </p>
      ) : (
        <div className="qv-bt-row">
          <TextInput
            aria-label={`${info.label} ${info.scopeWord} to follow`}
            placeholder={FEED_SCOPE_PLACEHOLDER[service]}
            value={scope}
            onChange={(e) => setScope(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && scope.trim() && !busy) void follow(scope.trim());
            }}
          />
          <Button size="sm" icon="plus" disabled={busy || !scope.trim()} onClick={() => void follow(scope.trim())}>
            Follow
          </Button>
          {everything ? null : (
            <Button size="sm" variant="secondary" disabled={busy || ready === null} onClick={() => void follow("*")}>
              Follow {info.everyScope}
            </Button>
          )}
        </div>
      )}
      {ready && follows && follows.length === 0 ? (
        <p className="qv-bt-part__note">
          This room doesn't follow any {info.label} {info.scopeWord} yet.
        </p>
      ) : null}
      {(follows ?? []).map((f) => (
        <FeedFollowRow
          key={`${f.service}:${f.scope}`}
          room={room}
          subscription={f}
          onChange={(next) => setFollows((now) => (now ?? []).map((x) => (x.scope === f.scope ? next : x)))}
          onRemoved={() => setFollows((now) => (now ?? []).filter((x) => x.scope !== f.scope))}
        />
      ))}
    </div>
  );
}

export function RoomFeedFollows({ room, service: asked }: { room: Conversation; service?: string }) {
  const feeds = useFeedsApi();
  const [service, setService] = useState<FeedService>(asked && isFeedService(asked) ? asked : "linear");
  const [counts, setCounts] = useState<Record<string, number>>({});
  useEffect(() => {
    feeds.subscriptions(room.id).then(
      (list) => {
        const next: Record<string, number> = {};
        for (const f of list) next[f.service] = (next[f.service] ?? 0) + 1;
        setCounts(next);
      },
      () => undefined,
    );
  }, [room.id, feeds]);
  return (
    <div className="qv-follows">
      <div role="tablist" aria-label="Services" className="qv-follows__tabs">
        {FEED_SERVICES.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={id === service}
            className={id === service ? "qv-follows__tab qv-follows__tab--on" : "qv-follows__tab"}
            onClick={() => setService(id)}
          >
            <Icon name={FEED_ICON[id]} size={14} /> {FEED_SERVICE_INFO[id].label}
            {counts[id] ? <span className="qv-follows__count">{counts[id]}</span> : null}
          </button>
        ))}
      </div>
      <RoomServiceFollows key={service} room={room} service={service} onCount={(n) => setCounts((now) => (now[service] === n ? now : { ...now, [service]: n }))} />
    </div>
  );
}

const FEED_ICON = {
  linear: "list-checks",
  sentry: "triangle-alert",
  pagerduty: "bell",
  vercel: "vercel",
  jira: "ticket",
  stripe: "stripe",
  bitbucket: "bitbucket",
} as const;
