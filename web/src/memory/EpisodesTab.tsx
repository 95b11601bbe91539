import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { pluralize } from "../lib/format";
import { Avatar, Button, Icon, IconButton, Spinner, useEscapeLayer } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useMemory } from "./MemoryContext";
import { episodeDetailAnswer } from "./read";
import {
  EPISODE_KINDS,
  EPISODE_ROLES,
  agentRoleIn,
  dayGroup,
  episodeKindInfo,
  episodeTitle,
  isExpired,
  kindInfo,
  memoryKind,
  shortDate,
  timeSpan,
  type Episode,
  type EpisodeDetail,
} from "./model";

const EPISODE_SUMMARY_MIN_MESSAGES = 4;
const GROUPS = ["Today", "Yesterday", "This week", "Earlier"] as const;

function episodeSummaryText(episode: Episode): string {
  if (episode.summary) return episode.summary;
  if (episode.kind !== "huddle" && episode.messages < EPISODE_SUMMARY_MIN_MESSAGES) {
    return `${pluralize(episode.messages, "message")}: too short to summarise, so a run reads the messages.`;
  }
  return "No summary yet. It's written once the conversation has been quiet a while.";
}

function EpisodeSummary({ episode }: { episode: Episode }) {
  return <p className="qv-memory__ep-summary">{episodeSummaryText(episode)}</p>;
}

function EpisodeCard({ episode }: { episode: Episode }) {
  const { place, openEpisode } = useMemory();
  const kind = episodeKindInfo(episode.kind);
  const role = agentRoleIn(episode.roles);
  const where = place(episode.roomId, episode.where);
  const counts = [
    episode.decisions ? pluralize(episode.decisions, "decision") : null,
    episode.actions ? pluralize(episode.actions, "action") : null,
  ].filter(Boolean);
  return (
    <article className="qv-memory__ep">
      <div className="qv-memory__ep-head">
        <Icon name={kind.icon} size={15} />
        <button type="button" className="qv-memory__ep-title" onClick={() => openEpisode(episode.id)}>
          {kind.label} “{episodeTitle(episode.name)}”
        </button>
        <span className={`mv-role mv-role--${role}`}>{EPISODE_ROLES[role]!.label}</span>
      </div>
      <div className="qv-memory__meta">
        {where.priv ? <Icon name="lock" size={12} /> : null} {where.label}
        {where.priv ? <span className="qv-memory__priv"> · private</span> : null} · {timeSpan(episode.startedAt, episode.lastActivityAt)}
        {episode.messages > 0 ? ` · ${pluralize(episode.messages, "message")}` : ""}
      </div>
      <EpisodeSummary episode={episode} />
      {counts.length > 0 || episode.learned ? (
        <div className="qv-memory__facts">
          {counts.join(" · ")}
          {episode.learned ? (
            <>
              {counts.length > 0 ? " · " : ""}
              <button type="button" className="qv-memory__link" onClick={() => openEpisode(episode.id)}>
                {episode.learned === 1 ? "1 memory learned from it" : `${episode.learned} memories learned from it`}
              </button>
            </>
          ) : null}
        </div>
      ) : null}
    </article>
  );
}

export function EpisodesTab({ now = Date.now() }: { now?: number }) {
  const { agent, episodes } = useMemory();
  const [kind, setKind] = useState("all");
  if (episodes === null) {
    return (
      <p className="qv-memory__empty" role="status">
        <Spinner /> Loading where it's been…
      </p>
    );
  }
  const present = EPISODE_KINDS.filter((k) => episodes.some((e) => e.kind === k.id));
  const chosen = episodes.filter((e) => kind === "all" || e.kind === kind);
  return (
    <div className="qv-memory__eps">
      <p className="qv-memory__lead">
        The huddles, threads and chats {agent.displayName} was in over the last 30 days that you can read. Every run is told about the ones the person asking can read, and
        can open one with recall_episode.
      </p>
      {present.length > 1 ? (
        <div className="qv-memory__chips" role="group" aria-label="Kinds">
          <button type="button" className="qv-memory__chip" aria-pressed={kind === "all"} onClick={() => setKind("all")}>
            All <span>{episodes.length}</span>
          </button>
          {present.map((k) => (
            <button key={k.id} type="button" className="qv-memory__chip" aria-pressed={kind === k.id} onClick={() => setKind(k.id)}>
              <Icon name={k.icon} size={13} /> {k.plural} <span>{episodes.filter((e) => e.kind === k.id).length}</span>
            </button>
          ))}
        </div>
      ) : null}
      {chosen.length === 0 ? (
        <p className="qv-memory__empty">
          {episodes.length > 0 ? "Nothing of this kind in the last 30 days." : `${agent.displayName} hasn't been in a conversation you can read in the last 30 days.`}
        </p>
      ) : (
        GROUPS.map((group) => {
          const list = chosen.filter((e) => dayGroup(e.lastActivityAt, now) === group);
          if (list.length === 0) return null;
          return (
            <section key={group} className="qv-memory__group" aria-label={group}>
              <h3>{group}</h3>
              {list.map((e) => (
                <EpisodeCard key={e.id} episode={e} />
              ))}
            </section>
          );
        })
      )}
    </div>
  );
}

const FOCUSABLE = "button:not([disabled]), [href], input, select, textarea, [tabindex]:not([tabindex='-1'])";

export function EpisodeDrawer({ episodeId, onClose }: { episodeId: string; onClose: () => void }) {
  const ws = useWorkspace();
  const { agent, episodes, live, all, place, name, viewerId, showMemory, openConversation } = useMemory();
  const listed = episodes?.find((e) => e.id === episodeId) ?? null;
  const [detail, setDetail] = useState<EpisodeDetail | null>(null);
  const [gone, setGone] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let on = true;
    setDetail(null);
    setGone(false);
    ws.api.agentEpisode(agent.id, episodeId).then(episodeDetailAnswer).then(
      (answer) => on && setDetail(answer),
      () => on && setGone(true),
    );
    return () => {
      on = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace's api is the same for the view's life
  }, [agent.id, episodeId]);

  useEscapeLayer(true, onClose, { element: dialog });
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    dialog.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    return () => before?.focus?.();
  }, []);

  const episode: EpisodeDetail | null = detail ?? listed;
  const kind = episodeKindInfo(episode?.kind);
  const title = episode ? episodeTitle(episode.name) : gone ? "Not available" : "Loading…";
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Tab") return;
    const items = [...(dialog.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? [])];
    if (items.length === 0) return;
    const first = items[0]!;
    const last = items[items.length - 1]!;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const learnedLive = live.filter((m) => m.learnedFrom?.id === episodeId);
  const learnedOld = all.filter((m) => m.supersededBy && m.learnedFrom?.id === episodeId);
  const where = episode ? place(episode.roomId, episode.where) : null;
  const role = episode ? EPISODE_ROLES[agentRoleIn(episode.roles)]!.label.replace(/^It /, "").toLowerCase() : "";

  return (
    <div className="qv-memory__scrim" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialog} className="qv-memory__drawer" role="dialog" aria-modal="true" aria-labelledby="mv-episode-title" onKeyDown={onKeyDown}>
        <header className="qv-memory__drawer-head">
          <Icon name={kind.icon} size={16} />
          <span className="qv-memory__drawer-kind">{kind.label}</span>
          <h2 id="mv-episode-title">{title}</h2>
          <IconButton icon="x" label="Close" onClick={onClose} />
        </header>
        {!episode && gone ? <p className="qv-memory__empty">It's gone, or you can't read it now.</p> : null}
        {episode && where ? (
          <div className="qv-memory__drawer-body">
            <div className="qv-memory__meta">
              {where.label} · {timeSpan(episode.startedAt, episode.lastActivityAt)}
              {episode.messages > 0 ? ` · ${pluralize(episode.messages, "message")}` : ""} · {agent.displayName}: {role}
            </div>
            {where.priv ? (
              <p className="qv-memory__note">
                Private. It's recalled only for people who can read {where.label}. Where a run is somewhere wider, its lines are marked private and {agent.displayName}{" "}
                shares only what's asked for.
              </p>
            ) : null}
            {episode.people && episode.people.length > 0 ? (
              <section>
                <h3>Who took part</h3>
                <ul className="qv-memory__people">
                  {episode.people.map((p) => {
                    const m = ws.member(p.memberId);
                    return (
                      <li key={p.memberId}>
                        {m ? <Avatar name={m.displayName} handle={m.handle} kind={m.kind} photo={m.photoUrl} memberId={m.id} size={20} /> : null} {p.memberId === viewerId ? "You" : name(p.memberId)}{" "}
                        <span className="qv-memory__muted">{EPISODE_ROLES[p.role]?.word ?? p.role}</span>
                      </li>
                    );
                  })}
                </ul>
              </section>
            ) : null}
            <section>
              {!detail && !gone ? (
                <p role="status">Loading…</p>
              ) : (
                <>
                  <h3>{episode.kind === "huddle" ? "Minutes" : "Summary"}</h3>
                  {detail?.summary ? <p>{detail.summary}</p> : <EpisodeSummary episode={episode} />}
                </>
              )}
            </section>
            {detail?.decisionList?.length ? <ListSection title="Decisions" items={detail.decisionList} /> : null}
            {detail?.actionList?.length ? (
              <ListSection title="Actions" items={detail.actionList.map((a) => (a.owner ? `${a.task} (${name(a.owner)})` : a.task))} />
            ) : null}
            {detail?.openQuestions?.length ? <ListSection title="Open questions" items={detail.openQuestions} /> : null}
            <section>
              <h3>Memories learned from it</h3>
              {learnedLive.length + learnedOld.length === 0 ? (
                <p className="qv-memory__empty">None you can see. Memories are learned from a conversation once it's summarised.</p>
              ) : (
                <ul className="qv-memory__learned">
                  {learnedLive.map((m) => {
                    const k = kindInfo(memoryKind(m));
                    const recalls = m.recallCount ?? 0;
                    return (
                      <li key={m.id}>
                        <Icon name={k.icon} size={13} /> {m.content}{" "}
                        <span className="qv-memory__muted">
                          {k.label}
                          {m.pinned ? " · core" : ""} · {recalls > 0 ? `recalled ${pluralize(recalls, "time")}` : "not recalled yet"}
                          {isExpired(m, Date.now()) ? " · expired" : ""}
                        </span>{" "}
                        <Button size="sm" variant="ghost" onClick={() => showMemory(m.id)}>
                          Show
                        </Button>
                      </li>
                    );
                  })}
                  {learnedOld.map((m) => {
                    const newer = all.find((n) => n.id === m.supersededBy);
                    const newerLive = newer && live.some((n) => n.id === newer.id);
                    return (
                      <li key={m.id}>
                        <s>{m.content}</s>{" "}
                        <span className="qv-memory__muted">
                          Replaced {m.supersededAt ? shortDate(m.supersededAt) : ""}
                          {newer ? ` by “${newer.content}”` : ""}
                        </span>
                        {newerLive ? (
                          <Button size="sm" variant="ghost" onClick={() => showMemory(newer.id)}>
                            Show
                          </Button>
                        ) : null}
                      </li>
                    );
                  })}
                </ul>
              )}
            </section>
            {openConversation && episode.roomId ? (
              <footer className="qv-memory__drawer-foot">
                <Button
                  variant="secondary"
                  onClick={() => {
                    onClose();
                    openConversation(episode.roomId!, episode.threadRootId);
                  }}
                >
                  {episode.kind === "huddle" ? "Open the huddle's thread" : episode.kind === "thread" ? "Open the thread" : "Open the conversation"}
                </Button>
              </footer>
            ) : null}
          </div>
        ) : !gone ? (
          <p role="status">Loading…</p>
        ) : null}
      </div>
    </div>
  );
}

function ListSection({ title, items }: { title: string; items: string[] }) {
  return (
    <section>
      <h3>{title}</h3>
      <ul>
        {items.map((item, i) => (
          <li key={i}>{item}</li>
        ))}
      </ul>
    </section>
  );
}
