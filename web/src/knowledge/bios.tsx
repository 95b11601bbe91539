import { useState } from "react";
import { formatWhen } from "../lib/format";
import { Avatar, Button, EmptyState, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import "./knowledge.css";
import { errorText, useKnowledgeApi, type BioBody } from "./api";
import { HistoryDialog } from "./dialogs";
import { FactsSection } from "./facts";
import { KnowledgeBody } from "./KnowledgeBody";
import { openKnowledge } from "./open";
import { ProposalCard } from "./proposals";
import { useKnowledgeBio, useKnowledgePage } from "./store";
import type { KnowledgeBio, KnowledgeProposal, PageRef } from "./types";
import "../conversations/conversations.css";

export type BioKey = "responsibilities" | "goals" | "more";

const BIO_SECTIONS: readonly { key: BioKey; label: string; hint: string; rows: number }[] = [
  { key: "responsibilities", label: "Responsibilities", hint: "What you look after: areas, systems, customers, decisions people bring to you.", rows: 4 },
  { key: "goals", label: "Current goals", hint: "What you're working towards this month or quarter.", rows: 4 },
  { key: "more", label: "Anything else", hint: "How you like to work, when you're around. Markdown works.", rows: 3 },
];

const BIO_SUMMARY_LENGTH = 140;

/** A bio section on one line: list marks gone, line breaks as " · ", at most 140 characters. */
export function bioSummary(text: string): string {
  return text
    .replace(/^[ \t]*[-*+][ \t]+/gm, "")
    .replace(/\s*\n\s*/g, " · ")
    .trim()
    .slice(0, BIO_SUMMARY_LENGTH);
}

/** What saving a bio sends: the three texts, and the base version once the bio has a page; never a title. */
export function bioSaveBody(draft: Record<BioKey, string>, bio: Pick<KnowledgeBio, "page">): BioBody {
  return { responsibilities: draft.responsibilities, goals: draft.goals, more: draft.more, ...(bio.page ? { baseVersion: bio.page.version } : {}) };
}

export interface BioViewProps {
  memberId: string;
  pages: readonly PageRef[];
  onOpenSlug: (slug: string) => void;
  onOpenProposal: (proposal: KnowledgeProposal) => void;
}

export function BioView({ memberId, pages, onOpenSlug, onOpenProposal }: BioViewProps) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const person = ws.member(memberId);
  const { bio, error, reload } = useKnowledgeBio(person ? memberId : null);
  const { detail, reload: reloadPage } = useKnowledgePage(bio?.page?.id ?? null);
  const [draft, setDraft] = useState<Record<BioKey, string> | null>(null);
  const [saving, setSaving] = useState(false);
  const [history, setHistory] = useState(false);

  if (!person) return <EmptyState icon="id-card">This person isn't in the workspace any more.</EmptyState>;
  if (!bio) {
    if (error) {
      return (
        <div className="qv-kbdoc__loading" role="alert">
          <p>{error}</p>
          <Button size="sm" variant="secondary" icon="refresh-cw" onClick={reload}>
            Try again
          </Button>
        </div>
      );
    }
    return <p className="qv-kbmuted qv-kbdoc__loading">Loading…</p>;
  }
  const mine = person.id === ws.me.id;
  const empty = !bio.responsibilities.trim() && !bio.goals.trim() && !bio.more.trim();
  const pageDetail = detail && !(detail instanceof Error) ? detail : null;
  const both = () => {
    reload();
    reloadPage();
  };
  const save = async () => {
    if (!draft) return;
    setSaving(true);
    try {
      await api.saveBio(memberId, bioSaveBody(draft, bio));
      setDraft(null);
      both();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSaving(false);
  };

  return (
    <article className="qv-kbdoc qv-kbbio">
      <header className="qv-kbbio__head">
        <Avatar size={52} name={person.displayName} handle={person.handle} memberId={person.id} photo={person.photoUrl} />
        <div className="qv-kbbio__who">
          <h1>{person.displayName}</h1>
          <p className="qv-kbmuted">
            @{person.handle}
            {person.title ? ` · ${person.title}` : ""}
            {bio.page ? ` · Updated ${formatWhen(bio.page.updatedAt)}` : ""}
          </p>
        </div>
        {!draft ? (
          <div className="qv-kbdoc__actions">
            {bio.canEdit ? (
              <Button size="sm" icon="pencil" onClick={() => setDraft({ responsibilities: bio.responsibilities, goals: bio.goals, more: bio.more })}>
                {empty ? (mine ? "Write your bio" : "Write it") : "Edit"}
              </Button>
            ) : null}
            {bio.page ? (
              <Button size="sm" variant="secondary" onClick={() => setHistory(true)}>
                History
              </Button>
            ) : null}
          </div>
        ) : null}
      </header>
      {pageDetail?.proposals.map((proposal) => <ProposalCard key={proposal.id} proposal={proposal} onOpen={() => onOpenProposal(proposal)} />)}
      {draft ? (
        <form
          className="qv-kbform"
          onSubmit={(event) => {
            event.preventDefault();
            if (!saving) void save();
          }}
        >
          {BIO_SECTIONS.map((section) => (
            <label key={section.key} className="qv-field">
              <span className="qv-field__label">{section.label}</span>
              <TextArea rows={section.rows} maxLength={20000} value={draft[section.key]} onChange={(e) => setDraft((now) => (now ? { ...now, [section.key]: e.target.value } : now))} />
              <span className="qv-field__hint">{section.hint}</span>
            </label>
          ))}
          <p className="qv-kbmuted">Everyone in the workspace, and their agents, can read it.</p>
          <div className="qv-kbdoc__savebar">
            <span className="qv-kbspacer" />
            <Button type="button" variant="ghost" onClick={() => setDraft(null)}>
              Cancel
            </Button>
            <Button type="submit" icon="check" disabled={saving}>
              Save
            </Button>
          </div>
        </form>
      ) : empty ? (
        <p className="qv-kbmuted">
          {mine ? "Tell the team (and their agents) what you look after and what you're working on." : `${person.displayName.split(/\s+/)[0] || "They"} hasn't written a bio yet.`}
        </p>
      ) : (
        BIO_SECTIONS.filter((section) => bio[section.key].trim()).map((section) => (
          <section key={section.key} className="qv-kbbio__section">
            <h2>{section.label}</h2>
            <KnowledgeBody markdown={bio[section.key]} pages={pages} onOpenSlug={onOpenSlug} />
          </section>
        ))
      )}
      {!draft && pageDetail ? <FactsSection pageId={pageDetail.page.id} entries={pageDetail.entries} canEdit={pageDetail.page.canEdit} onChanged={reloadPage} /> : null}
      {history && bio.page ? (
        <HistoryDialog
          page={bio.page}
          onClose={() => setHistory(false)}
          onRestored={() => {
            setHistory(false);
            both();
          }}
        />
      ) : null}
    </article>
  );
}

/** A person's bio on their profile card: what they look after and work on, or nothing. */
export function BioSummary({ memberId, onNavigate }: { memberId: string; onNavigate: () => void }) {
  const ws = useWorkspace();
  const { bio } = useKnowledgeBio(memberId);
  if (!bio) return null;
  const open = () => {
    onNavigate();
    openKnowledge({ memberId });
  };
  const looks = bio.responsibilities.trim();
  const working = bio.goals.trim();
  if (!looks && !working) {
    if (memberId !== ws.me.id) return null;
    return (
      <button type="button" className="qv-linkbutton qv-kbbiosummary" onClick={open}>
        Write your bio: what you look after, what you're working on
      </button>
    );
  }
  return (
    <button type="button" className="qv-kbbiosummary" title="Open their bio" onClick={open}>
      {looks ? (
        <span className="qv-kbbiosummary__row">
          <strong>Looks after</strong> {bioSummary(looks)}
        </span>
      ) : null}
      {working ? (
        <span className="qv-kbbiosummary__row">
          <strong>Working on</strong> {bioSummary(working)}
        </span>
      ) : null}
    </button>
  );
}
