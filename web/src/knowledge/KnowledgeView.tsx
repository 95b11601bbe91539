import { useEffect, useMemo, useRef, useState } from "react";
import "./knowledge.css";
import type { SettingsTarget } from "../workspace/navigation";
import { HighlightedExcerpt } from "../conversations/HighlightedExcerpt";
import { useShownCount } from "../lib/useShownCount";
import { Avatar, Button, EmptyState, Icon, IconButton, PaneHeader, useElementWidth, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { errorText, useKnowledgeApi } from "./api";
import { BioView } from "./bios";
import { NewPageDialog } from "./dialogs";
import { AudienceChip, KnowledgeDoc } from "./KnowledgeDoc";
import { ProposalCard, ProposalDialog } from "./proposals";
import { useKnowledgeOverview } from "./store";
import { findKnowledgePage } from "./text";
import type { KnowledgePage, KnowledgePageSummary, KnowledgeProposal, KnowledgeTarget, PageRef, SearchResult } from "./types";

const COMPACT_BELOW = 1100;
const SEARCH_DELAY_MS = 200;

type Selection = { kind: "page"; id: string; editing: boolean } | { kind: "bio"; memberId: string } | null;
type Filter = "all" | "due" | "bios";

const FILTERS: readonly { id: Filter; label: string }[] = [
  { id: "all", label: "All" },
  { id: "due", label: "Review due" },
  { id: "bios", label: "People" },
];

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The subtitle under "Knowledge": pages, bios, and what waits for the reader. */
export function overviewSubtitle(topics: number, bios: number, needsYou: number, dueForYou: number): string {
  return [
    plural(topics, "page"),
    plural(bios, "bio"),
    ...(needsYou > 0 ? [`${needsYou} waiting for you`] : []),
    ...(dueForYou > 0 ? [`${dueForYou} of your facts due for review`] : []),
  ].join(" · ");
}

function KnowledgeRow({ page, active, onOpen, snippet }: { page: KnowledgePageSummary; active: boolean; onOpen: () => void; snippet?: string }) {
  const icon = page.kind === "index" ? "compass" : page.kind === "bio" ? "id-card" : "file-text";
  const chips = page.roomId || page.projectId || page.tags.length > 0 || page.dueEntries > 0;
  return (
    <button type="button" className={active ? "qv-kbrow qv-kbrow--on" : "qv-kbrow"} aria-current={active ? "page" : undefined} onClick={onOpen}>
      <Icon name={icon} size={15} />
      <span className="qv-kbrow__body">
        <span className="qv-kbrow__title">
          {page.title}
          {page.pendingProposals > 0 ? <span className="qv-kbrow__dot" title="A proposed edit waits for approval" /> : null}
        </span>
        {snippet ? (
          <span className="qv-kbrow__excerpt">
            <HighlightedExcerpt text={snippet} />
          </span>
        ) : page.kind === "topic" && page.excerpt ? (
          <span className="qv-kbrow__excerpt">{page.excerpt}</span>
        ) : null}
        {chips ? (
          <span className="qv-kbrow__chips">
            {page.dueEntries > 0 ? (
              <span className="qv-kbchip qv-kbchip--gold">
                <Icon name="clock" size={11} />
                {page.dueEntries} due
              </span>
            ) : null}
            <AudienceChip roomId={page.roomId} projectId={page.projectId} />
            {page.tags.slice(0, 3).map((tag) => (
              <span key={tag} className="qv-kbchip">
                {tag}
              </span>
            ))}
          </span>
        ) : null}
      </span>
    </button>
  );
}

export interface KnowledgeViewProps {
  target: KnowledgeTarget | null;
  compact: boolean;
  openSettings: (target: SettingsTarget) => void;
}

export function KnowledgeView({ target, compact, openSettings }: KnowledgeViewProps) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const { overview, error, refresh } = useKnowledgeOverview();
  const [selection, setSelection] = useState<Selection>(null);
  const [filter, setFilter] = useState<Filter>("all");
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<SearchResult[] | null>(null);
  const [listShown, setListShown] = useState(true);
  const [newPage, setNewPage] = useState<string | null>(null);
  const [proposal, setProposal] = useState<KnowledgeProposal | null>(null);
  const [wantedProposal, setWantedProposal] = useState<string | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  // A long list of pages is drawn a step at a time; another filter starts again from the first.
  const { shown, more } = useShownCount(filter);

  const topics = useMemo(() => (overview?.pages ?? []).filter((p) => p.kind === "topic").sort((a, b) => a.title.localeCompare(b.title)), [overview]);
  const bioPages = useMemo(() => (overview?.pages ?? []).filter((p) => p.kind === "bio" && p.memberId), [overview]);
  const bioOf = useMemo(() => new Map(bioPages.map((p) => [p.memberId!, p])), [bioPages]);
  const people = useMemo(() => [...ws.people].sort((a, b) => a.displayName.localeCompare(b.displayName)), [ws.people]);
  const pageSet: PageRef[] = useMemo(() => (overview ? [...(overview.index ? [overview.index] : []), ...overview.pages] : []), [overview]);
  const dueCount = topics.filter((p) => p.dueEntries > 0).length + bioPages.filter((p) => p.dueEntries > 0).length;

  const select = (next: Selection) => {
    setSelection(next);
    if (compact) setListShown(false);
  };
  const selectPage = (page: Pick<KnowledgePage, "id" | "kind"> & { memberId?: string | null }, editing = false) => {
    if (page.kind === "bio" && page.memberId) select({ kind: "bio", memberId: page.memberId });
    else select({ kind: "page", id: page.id, editing });
  };
  const openSlug = (slug: string) => {
    const found = findKnowledgePage(slug, pageSet);
    if (found) {
      selectPage(found);
      return;
    }
    api.bySlug(slug).then(
      (answer) => selectPage(answer.page),
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };

  // The index page is where reading starts.
  useEffect(() => {
    if (!selection && overview?.index) setSelection({ kind: "page", id: overview.index.id, editing: false });
  }, [selection, overview]);

  // Each request is acted on once, by its time.
  const lastAt = useRef<number | undefined>(undefined);
  useEffect(() => {
    if (!target || target.at === lastAt.current) return;
    lastAt.current = target.at;
    if (target.memberId) select({ kind: "bio", memberId: target.memberId });
    else if (target.pageId) select({ kind: "page", id: target.pageId, editing: false });
    else if (target.slug) openSlug(target.slug);
    if (target.query !== undefined) {
      setQuery(target.query);
      setListShown(true);
      requestAnimationFrame(() => searchRef.current?.focus());
    }
    if (target.proposalId) {
      setWantedProposal(target.proposalId);
      refresh();
    }
    // Only a new request acts; the handlers read the current state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [target]);

  useEffect(() => {
    if (!wantedProposal || !overview) return;
    const found = overview.proposals.find((p) => p.id === wantedProposal);
    if (found) {
      setProposal(found);
      setWantedProposal(null);
    }
  }, [wantedProposal, overview]);

  // Search settles 200 ms after typing, and again when the overview reloads.
  useEffect(() => {
    const text = query.trim();
    if (!text) {
      setResults(null);
      return undefined;
    }
    let live = true;
    const timer = setTimeout(() => {
      api.search(text, 20).then(
        (answer) => live && setResults(answer.results ?? []),
        () => live && setResults([]),
      );
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, api, overview]);

  const owner = ws.me.role === "owner";
  const subtitle = overview ? overviewSubtitle(topics.length, bioPages.length, overview.needsYou, overview.dueForYou) : (error ?? "Loading…");
  const searching = query.trim() !== "" && results !== null;
  const selectedPageId = selection?.kind === "page" ? selection.id : null;
  const selectedBio = selection?.kind === "bio" ? selection.memberId : null;

  const dueRows = [...topics.filter((p) => p.dueEntries > 0), ...bioPages.filter((p) => p.dueEntries > 0)];
  const pageRows = filter === "due" ? dueRows : topics;

  const list = (
    <nav className="qv-kbview__list" aria-label="Knowledge pages">
      <div className="qv-kbsearch">
        <Icon name="search" size={14} />
        <input
          ref={searchRef}
          className="qv-kbsearch__input"
          placeholder="Search pages, bios and facts"
          aria-label="Search knowledge"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape" && query) {
              e.preventDefault();
              e.stopPropagation();
              setQuery("");
            }
          }}
        />
        {query ? <IconButton size="sm" icon="x" label="Clear search" onClick={() => setQuery("")} /> : null}
      </div>
      {searching ? (
        <>
          <h3 className="qv-kblist__heading">Results</h3>
          {results!.length === 0 ? (
            <p className="qv-kbmuted qv-kblist__empty">Nothing matches “{query.trim()}”.</p>
          ) : (
            results!.map((result) => (
              <KnowledgeRow
                key={result.page.id}
                page={result.page}
                snippet={result.snippet}
                active={result.page.id === selectedPageId || (Boolean(result.page.memberId) && result.page.memberId === selectedBio)}
                onOpen={() => selectPage(result.page)}
              />
            ))
          )}
        </>
      ) : (
        <>
          <div className="qv-kbfilters" role="group" aria-label="Show">
            {FILTERS.map((f) => (
              <button key={f.id} type="button" aria-pressed={filter === f.id} className={filter === f.id ? "qv-kbfilter qv-kbfilter--on" : "qv-kbfilter"} onClick={() => setFilter(f.id)}>
                {f.label}
                {f.id === "due" && dueCount > 0 ? <span className="qv-kbfilter__count">{dueCount}</span> : null}
              </button>
            ))}
          </div>
          {filter === "all" && overview && overview.proposals.length > 0 ? (
            <>
              <h3 className="qv-kblist__heading qv-kblist__heading--gold">Waiting for you</h3>
              {overview.proposals.map((p) => (
                <ProposalCard key={p.id} compact proposal={p} onOpen={() => setProposal(p)} />
              ))}
            </>
          ) : null}
          {filter === "all" && overview?.index ? (
            <KnowledgeRow page={overview.index} active={overview.index.id === selectedPageId} onOpen={() => selectPage(overview.index!)} />
          ) : null}
          {filter !== "bios" ? (
            <>
              <h3 className="qv-kblist__heading">
                {filter === "due" ? "Facts due for review" : "Pages"} <span className="qv-kbmuted">{filter === "due" ? dueCount : topics.length}</span>
              </h3>
              {pageRows.slice(0, shown).map((page) => (
                <KnowledgeRow key={page.id} page={page} active={page.id === selectedPageId || (Boolean(page.memberId) && page.memberId === selectedBio)} onOpen={() => selectPage(page)} />
              ))}
              {pageRows.length > shown ? (
                <Button size="sm" variant="ghost" onClick={more}>
                  Show more
                </Button>
              ) : null}
              {overview && filter === "due" && dueRows.length === 0 ? <p className="qv-kbmuted qv-kblist__empty">Every fact was checked recently.</p> : null}
              {overview && filter === "all" && topics.length === 0 ? <p className="qv-kbmuted qv-kblist__empty">No pages yet. Make the first one.</p> : null}
            </>
          ) : null}
          {filter !== "due" ? (
            <>
              <h3 className="qv-kblist__heading">
                People <span className="qv-kbmuted">{bioPages.length}</span>
              </h3>
              {people.map((person) => {
                const bio = bioOf.get(person.id);
                const excerpt = bio?.excerpt.replace(/^Responsibilities\s*/, "") ?? "";
                return (
                  <button
                    key={person.id}
                    type="button"
                    className={["qv-kbrow", "qv-kbrow--person", bio ? "" : "qv-kbrow--faint", selectedBio === person.id ? "qv-kbrow--on" : ""].filter(Boolean).join(" ")}
                    aria-current={selectedBio === person.id ? "page" : undefined}
                    onClick={() => select({ kind: "bio", memberId: person.id })}
                  >
                    <Avatar size={22} name={person.displayName} handle={person.handle} memberId={person.id} photo={person.photoUrl} />
                    <span className="qv-kbrow__body">
                      <span className="qv-kbrow__title">
                        {person.id === ws.me.id ? `${person.displayName} (you)` : person.displayName}
                        {bio && bio.pendingProposals > 0 ? <span className="qv-kbrow__dot" title="A proposed edit waits for approval" /> : null}
                      </span>
                      <span className="qv-kbrow__excerpt">{bio ? excerpt : "No bio yet"}</span>
                    </span>
                  </button>
                );
              })}
            </>
          ) : null}
        </>
      )}
    </nav>
  );

  const reader = !overview ? (
    <p className="qv-kbmuted qv-kbdoc__loading">{error ?? "Loading…"}</p>
  ) : selection?.kind === "bio" ? (
    <BioView key={selection.memberId} memberId={selection.memberId} pages={pageSet} onOpenSlug={openSlug} onOpenProposal={setProposal} />
  ) : selection?.kind === "page" ? (
    <KnowledgeDoc
      key={selection.id}
      pageId={selection.id}
      pages={pageSet}
      summaries={overview.pages}
      startEditing={selection.editing}
      onOpenSlug={openSlug}
      onNewPage={(title) => setNewPage(title)}
      onOpenProposal={setProposal}
      onDeleted={() => {
        if (overview.index) setSelection({ kind: "page", id: overview.index.id, editing: false });
        refresh();
      }}
    />
  ) : (
    <EmptyState icon="book-open">Pick a page.</EmptyState>
  );

  const showList = !compact || listShown;
  const showReader = !compact || !listShown;

  return (
    <section className={compact ? "qv-areapage qv-kbview qv-kbview--compact" : "qv-areapage qv-kbview"} aria-label="Knowledge">
      <PaneHeader
        glyph={<Icon name="book-open" size={16} />}
        title="Knowledge"
        subtitle={subtitle}
        actions={
          <>
            {compact && !listShown ? <IconButton icon="list" label="All pages" onClick={() => setListShown(true)} /> : null}
            {owner ? <IconButton icon="settings" label="Knowledge settings" onClick={() => openSettings({ tab: "workspace", workspaceSection: "knowledge" })} /> : null}
            <Button size="sm" icon="plus" onClick={() => setNewPage("")}>
              New page
            </Button>
          </>
        }
      />
      <div className="qv-kbview__body">
        {showList ? list : null}
        {showReader ? (
          <div className="qv-kbview__reader">
            <div className="qv-kbview__column">{reader}</div>
          </div>
        ) : null}
      </div>
      {newPage !== null ? (
        <NewPageDialog
          initialTitle={newPage}
          onClose={() => setNewPage(null)}
          onCreated={(page) => {
            setNewPage(null);
            refresh();
            select({ kind: "page", id: page.id, editing: true });
          }}
        />
      ) : null}
      {proposal ? (
        <ProposalDialog
          proposal={proposal}
          onClose={() => setProposal(null)}
          onDecided={(pageId) => {
            setProposal(null);
            refresh();
            if (!pageId) return;
            const known = pageSet.find((p) => p.id === pageId);
            if (known) selectPage(known);
            else select({ kind: "page", id: pageId, editing: false });
          }}
        />
      ) : null}
    </section>
  );
}

/** The stage's knowledge page: compact below 1,100 px. */
export default function KnowledgePage({ target, openSettings }: Omit<KnowledgeViewProps, "compact">) {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const width = useElementWidth(element, 1200);
  return (
    <div ref={setElement} className="qv-kbview__frame">
      <KnowledgeView target={target} compact={width < COMPACT_BELOW} openSettings={openSettings} />
    </div>
  );
}
