import { useMemo } from "react";
import { pluralize } from "../lib/format";
import { Icon, IconButton } from "../ui";
import { graphNeighbours, graphOverview, type GraphData, type GraphNode, type LinkType } from "./graph";
import { useMemory } from "./MemoryContext";
import { MemoryFacts, ScopeLine, SourceLine } from "./MemoryList";
import { EPISODE_ROLES, agentRoleIn, episodeKindInfo, hiddenSummary, kindInfo, memorySource, shortDate, timeSpan } from "./model";
import "./memory.css";

const CAPTIONS: Record<LinkType, (selected: GraphNode, other: GraphNode, agent: string) => string> = {
  replaced: (s) => (s.type === "old" ? "What replaced it" : "An older version"),
  learned: (_s, o) => (o.type === "old" ? "Learned here, since replaced" : o.type === "mem" ? "Learned here" : "Where it was learned"),
  saved: (_s, o, agent) => (o.type === "mem" ? `Saved here by ${agent}` : `Saved there by ${agent}`),
  added: (_s, o) => (o.type === "person" ? "Added it" : "Added by them"),
  about: (_s, o) => (o.type === "person" ? "It names them" : "Names them"),
  in: (_s, o) => (o.type === "place" ? "Where it happened" : "Happened here"),
  took: () => "Took part",
};

const GROUPS: [GraphNode["type"], string][] = [
  ["mem", "Memories"],
  ["old", "Older versions"],
  ["ep", "Conversations"],
  ["person", "People"],
  ["place", "Places"],
];

const cut = (text: string, max = 96) => (text.length > max ? `${text.slice(0, max - 1)}…` : text);

export function GraphSidePanel({ data, selected, onSelect }: { data: GraphData; selected: string | null; onSelect: (id: string | null) => void }) {
  const { agent, all, episodes, showMemory, openEpisode, numbers, ownerName, viewerId, place } = useMemory();
  const node = selected ? data.nodes.find((n) => n.id === selected) : undefined;
  const byId = new Map(data.nodes.map((n) => [n.id, n]));
  const memories = useMemo(() => new Map(all.map((m) => [m.id, m])), [all]);
  const now = Date.now();
  const agentName = agent.displayName;
  const nodeButton = (id: string, text: string) => (
    <button type="button" className="qv-memory__link" onClick={() => onSelect(id)}>
      {cut(text)}
    </button>
  );
  let body;
  if (!node) {
    const overview = graphOverview(data, { memories, viewerId, place });
    const hidden = hiddenSummary(numbers?.hidden, ownerName);
    const learned = overview.learnedMost ? byId.get(overview.learnedMost.id) : undefined;
    const person = overview.mostConnected ? byId.get(overview.mostConnected.id) : undefined;
    const { counts } = overview;
    body = (
      <>
        <h3>What it connects</h3>
        <p>
          {pluralize(counts.mem, "memory", "memories")} · {pluralize(counts.ep, "conversation")} · {pluralize(counts.person, "person", "people")} ·{" "}
          {pluralize(counts.place, "place")}
        </p>
        {learned && overview.learnedMost ? (
          <section>
            <h4>Learned most from</h4>
            <p>
              {nodeButton(learned.id, `${episodeKindInfo(learned.episodeKind).label} “${learned.label}”`)}{" "}
              <span className="qv-memory__muted">{pluralize(overview.learnedMost.memories, "memory", "memories")}</span>
            </p>
          </section>
        ) : null}
        {person && overview.mostConnected ? (
          <section>
            <h4>Most connected, besides you</h4>
            <p>
              {nodeButton(person.id, person.label)} <span className="qv-memory__muted">{pluralize(overview.mostConnected.links, "connection")}</span>
            </p>
          </section>
        ) : null}
        {overview.fromPrivate > 0 ? (
          <section>
            <h4>From private places</h4>
            <p className="qv-memory__muted">
              {overview.fromPrivate === 1
                ? "1 memory. You see it because you can read where it came from."
                : `${overview.fromPrivate} memories. You see them because you can read where they came from.`}
            </p>
          </section>
        ) : null}
        {overview.unlinked.length > 0 ? (
          <section>
            <h4>No source drawn</h4>
            <ul>
              {overview.unlinked.slice(0, 6).map((id) => {
                const n = byId.get(id)!;
                const m = memories.get(n.ref);
                const source = m ? memorySource(m) : null;
                const why =
                  source === "migration"
                    ? "Kept from before memory was kept per person"
                    : source === "added"
                      ? "Added, not tied to a conversation"
                      : m && !m.learnedFrom && !m.roomId
                        ? `Saved by ${agentName}, not tied to a conversation`
                        : "Its source isn't drawn";
                return (
                  <li key={id}>
                    {nodeButton(id, n.label)} <span className="qv-memory__muted">{why}</span>
                  </li>
                );
              })}
            </ul>
          </section>
        ) : null}
        {hidden.count > 0 ? (
          <p className="qv-memory__muted">
            {hidden.count === 1 ? "1 memory you can't see isn't drawn" : `${hidden.count} memories you can't see aren't drawn`}: {hidden.reasons.join(" or ")}.
          </p>
        ) : null}
        <p className="qv-memory__hint">Select anything to see what it connects to.</p>
      </>
    );
  } else {
    const near = graphNeighbours(data.links, node.id);
    const m = node.type === "mem" || node.type === "old" ? memories.get(node.ref) : undefined;
    const ep = node.type === "ep" ? episodes?.find((e) => e.id === node.ref) : undefined;
    const kind = kindInfo(node.kind);
    const head =
      node.type === "mem"
        ? `${kind.label}${node.pinned ? " · core" : ""}`
        : node.type === "old"
          ? `Older version · ${kind.label}`
          : node.type === "ep"
            ? episodeKindInfo(node.episodeKind).label
            : node.type === "person"
              ? "Person"
              : node.priv
                ? "Private place"
                : "Room";
    const personLine =
      node.type === "person"
        ? [
            near.filter((x) => byId.get(x.id)?.type === "ep").length,
            near.filter((x) => byId.get(x.id)?.type === "mem").length,
          ]
        : null;
    body = (
      <>
        <div className="qv-graph__side-head">
          {node.type === "mem" || node.type === "old" ? (
            <span className={`qv-memory__glyph qv-memory__glyph--${kind.id}`} aria-hidden="true">
              <Icon name={kind.icon} size={14} />
            </span>
          ) : node.type === "ep" ? (
            <span className="qv-memory__glyph" aria-hidden="true">
              <Icon name={episodeKindInfo(node.episodeKind).icon} size={14} />
            </span>
          ) : null}
          <b className="qv-graph__side-kind">{head}</b>
          <IconButton icon="x" size="sm" label="Back to the overview" onClick={() => onSelect(null)} />
        </div>
        <p className="qv-memory__text">{node.type === "person" && node.ref === viewerId ? "You" : node.label}</p>
        {node.type === "mem" && m ? (
          <div className="qv-memory__meta qv-graph__side-lines">
            <ScopeLine memory={m} />
            <SourceLine memory={m} />
            <MemoryFacts memory={m} now={now} />
          </div>
        ) : null}
        {node.type === "old" && m ? (
          <p className="qv-memory__muted">
            Held {shortDate(m.createdAt, now)} to {m.supersededAt ? shortDate(m.supersededAt, now) : "—"}. No run gets it now.
          </p>
        ) : null}
        {ep ? (
          <>
            <p className="qv-memory__meta">
              {place(ep.roomId, ep.where).label} · {timeSpan(ep.startedAt, ep.lastActivityAt, now)} ·{" "}
              <span className={`mv-role mv-role--${agentRoleIn(ep.roles)}`}>{EPISODE_ROLES[agentRoleIn(ep.roles)]!.label}</span>
            </p>
            <p className="qv-memory__muted">{ep.summary || "No summary yet, so nothing learned from it so far."}</p>
          </>
        ) : null}
        {personLine ? (
          <p className="qv-memory__meta">
            {[
              personLine[0]! > 0 ? `In ${pluralize(personLine[0]!, "conversation")} with ${agentName}` : null,
              personLine[1]! > 0 ? `${pluralize(personLine[1]!, "memory", "memories")} naming them or from them` : null,
            ]
              .filter(Boolean)
              .join(" · ")}
          </p>
        ) : null}
        {node.type === "place" && node.priv ? (
          <p className="qv-memory__muted">What {agentName} learned here reaches only people who can read it. You can, so you see it.</p>
        ) : null}
        {near.length === 0 ? (
          <p className="qv-memory__muted">
            {m && memorySource(m) === "migration"
              ? "It has no source to show: it was kept from before memory was kept per person. Check it in the list."
              : "Nothing drawn connects to it. Turn on Conversations, People or Places to see more."}
          </p>
        ) : (
          GROUPS.map(([type, title]) => {
            const list = near.filter((x) => byId.get(x.id)?.type === type);
            if (list.length === 0) return null;
            return (
              <section key={type}>
                <h4>
                  {title} · {list.length}
                </h4>
                <ul>
                  {list.map((x) => {
                    const other = byId.get(x.id)!;
                    let caption = CAPTIONS[x.type](node, other, agentName);
                    if (x.type === "took") {
                      const [episodeNode, personNode] = node.type === "ep" ? [node, other] : [other, node];
                      const role = episodes?.find((e) => e.id === episodeNode.ref)?.people?.find((p) => p.memberId === personNode.ref)?.role;
                      const word = role ? EPISODE_ROLES[role]?.word : null;
                      if (word) caption = word.charAt(0).toUpperCase() + word.slice(1);
                    }
                    const label =
                      other.type === "ep"
                        ? `${episodeKindInfo(other.episodeKind).label} “${other.label}”`
                        : other.type === "person" && other.ref === viewerId
                          ? "You"
                          : other.label;
                    return (
                      <li key={x.id}>
                        {nodeButton(x.id, label)} <span className="qv-memory__muted">{caption}</span>
                      </li>
                    );
                  })}
                </ul>
              </section>
            );
          })
        )}
        {node.type === "mem" ? (
          <button type="button" className="qv-memory__link" onClick={() => showMemory(node.ref)}>
            Show in the list
          </button>
        ) : null}
        {node.type === "ep" ? (
          <button type="button" className="qv-memory__link" onClick={() => openEpisode(node.ref)}>
            Open the {episodeKindInfo(node.episodeKind).label.toLowerCase()}
          </button>
        ) : null}
      </>
    );
  }
  return (
    <aside className="qv-graph__side" aria-live="polite" aria-label="What's selected">
      {body}
    </aside>
  );
}
