import { useEffect, useState } from "react";
import { ApiError } from "../api/request";
import { formatWhen } from "../lib/format";
import { copyText } from "../lib/shell";
import { Button, EmptyState, Field, Icon, IconButton, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { errorText, useKnowledgeApi } from "./api";
import { HistoryDialog, PageSettingsDialog } from "./dialogs";
import { FactsSection } from "./facts";
import { KnowledgeBody } from "./KnowledgeBody";
import { KnowledgePageEditor } from "./KnowledgePageEditor";
import { canSave, draftFrom, updateBody, type EditDraft } from "./pageRules";
import { ProposalCard } from "./proposals";
import { useKnowledgePage } from "./store";
import type { KnowledgePageSummary, KnowledgeProposal, PageDetail, PageRef } from "./types";

const GONE_TEXT = "This page was deleted, or isn't one you can see any more.";

export function AudienceChip({ roomId, projectId }: { roomId: string | null | undefined; projectId?: string | null }) {
  const ws = useWorkspace();
  if (projectId) {
    return (
      <span className="qv-kbchip qv-kbchip--private" title="Only this project's members see it">
        <Icon name="kanban" size={12} />
        Project
      </span>
    );
  }
  if (!roomId) return null;
  const room = ws.state.conversations.get(roomId) ?? ws.state.archived?.[roomId];
  return (
    <span className={room?.private ? "qv-kbchip qv-kbchip--private" : "qv-kbchip"} title="Only this room's members see it">
      <Icon name={room?.private ? "lock" : "hash"} size={12} />
      {room?.name ?? "a room"}
    </span>
  );
}

function RecentlyChanged({ pages, onOpenSlug }: { pages: readonly KnowledgePageSummary[]; onOpenSlug: (slug: string) => void }) {
  const topics = pages.filter((p) => p.kind === "topic").slice(0, 9);
  if (topics.length === 0) return null;
  return (
    <section className="qv-kbrecent" aria-label="Recently changed">
      <h3>Recently changed</h3>
      <div className="qv-kbrecent__grid">
        {topics.map((page) => (
          <button key={page.id} type="button" className="qv-kbrecent__card" onClick={() => onOpenSlug(page.slug)}>
            <span className="qv-kbrecent__title">
              {page.title}
              {page.dueEntries > 0 ? <span className="qv-kbchip qv-kbchip--gold">{page.dueEntries} due</span> : null}
            </span>
            <span className="qv-kbrecent__excerpt">{page.excerpt || "Nothing written yet."}</span>
            <span className="qv-kbrecent__meta">
              <AudienceChip roomId={page.roomId} projectId={page.projectId} />
              {formatWhen(page.updatedAt)}
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}

export interface KnowledgeDocProps {
  pageId: string;
  pages: readonly PageRef[];
  /** The overview's pages, for the index page's grid. */
  summaries?: readonly KnowledgePageSummary[];
  onOpenSlug: (slug: string) => void;
  onNewPage: (title: string) => void;
  onOpenProposal: (proposal: KnowledgeProposal) => void;
  onDeleted: () => void;
  startEditing?: boolean;
}

/** One page, read or edited. */
export function KnowledgeDoc({ pageId, pages, summaries = [], onOpenSlug, onNewPage, onOpenProposal, onDeleted, startEditing = false }: KnowledgeDocProps) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const { detail, reload } = useKnowledgePage(pageId);
  const [editing, setEditing] = useState(startEditing);
  const [draft, setDraft] = useState<EditDraft | null>(null);
  const [conflict, setConflict] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [dialog, setDialog] = useState<"history" | "settings" | null>(null);
  const [editorKey, setEditorKey] = useState(0);
  // After "Reload the page": the load the person's draft was written against, until a newer one arrives.
  const [reloadingFrom, setReloadingFrom] = useState<PageDetail | null>(null);
  // The person's own text from before the reload, kept beside the newer page to add again.
  const [aside, setAside] = useState<string | null>(null);
  const loaded = detail && !(detail instanceof Error) && detail.page ? detail : null;

  useEffect(() => {
    if (!loaded) return;
    if (reloadingFrom) {
      if (loaded === reloadingFrom) return;
      // The editor starts again from the newer page, so nothing is saved over a version not seen.
      setReloadingFrom(null);
      setDraft(draftFrom(loaded.page));
      setEditorKey((n) => n + 1);
    } else if (editing) {
      setDraft((now) => now ?? draftFrom(loaded.page));
    }
  }, [loaded, editing, reloadingFrom]);

  if (detail === null) return <p className="qv-kbmuted qv-kbdoc__loading">Loading…</p>;
  if (!loaded) {
    return (
      <EmptyState icon="book-open" className="qv-kbdoc__gone">
        {GONE_TEXT}
      </EmptyState>
    );
  }
  const { page, entries, proposals } = loaded;
  const linkPages = pages.some((p) => p.id === page.id) ? pages : [...pages, page];
  const current = editing ? (draft ?? draftFrom(page)) : null;

  const change = (fields: Partial<EditDraft>) => setDraft((now) => ({ ...(now ?? draftFrom(page)), ...fields, dirty: true }));
  const stop = () => {
    setEditing(false);
    setDraft(null);
    setConflict(null);
    setAside(null);
    setReloadingFrom(null);
  };
  const save = async () => {
    if (!current || reloadingFrom) return;
    setSaving(true);
    try {
      await api.update(page.id, updateBody(page, current));
      stop();
      reload();
    } catch (failure) {
      if (failure instanceof ApiError && failure.status === 409) setConflict(failure.message);
      else toast(errorText(failure), { tone: "danger" });
    }
    setSaving(false);
  };
  const copyMine = async (text: string | undefined) => {
    if (text === undefined || !(await copyText(text))) toast("Couldn't copy your text", { tone: "danger" });
  };
  const reloadPage = () => {
    // The person's text is set aside; the editor takes the page as it is now once it has loaded.
    if (current?.dirty) setAside(current.body);
    setReloadingFrom(loaded);
    setConflict(null);
    reload();
  };

  return (
    <article className="qv-kbdoc">
      {current ? (
        <div className="qv-kbdoc__edit">
          {conflict ? (
            <div className="qv-kbnote qv-kbnote--gold" role="alert">
              <p>{conflict}</p>
              <div className="qv-kbnote__actions">
                <Button size="sm" variant="secondary" icon="copy" onClick={() => void copyMine(current.body)}>
                  Copy my text
                </Button>
                <Button size="sm" variant="secondary" icon="refresh-cw" onClick={reloadPage}>
                  Reload the page
                </Button>
              </div>
            </div>
          ) : null}
          {aside !== null ? (
            <div className="qv-kbnote" role="region" aria-label="Your earlier text">
              <p>{reloadingFrom ? "Loading the newer version…" : "This is the page as it is now. Your earlier text is kept here: add what it still needs, then save."}</p>
              <textarea className="qv-input qv-kbnote__text" readOnly rows={6} aria-label="Your earlier text" value={aside} />
              <div className="qv-kbnote__actions">
                <Button size="sm" variant="secondary" icon="copy" onClick={() => void copyMine(aside)}>
                  Copy my text
                </Button>
                <Button size="sm" variant="ghost" onClick={() => setAside(null)}>
                  Put it away
                </Button>
              </div>
            </div>
          ) : null}
          <Field label="Title">
            <TextInput maxLength={120} disabled={page.kind === "bio"} value={current.title} onChange={(e) => change({ title: e.target.value })} />
          </Field>
          <Field label="Tags">
            <TextInput placeholder="Tags, separated by commas" value={current.tags} onChange={(e) => change({ tags: e.target.value })} />
          </Field>
          <KnowledgePageEditor key={editorKey} initial={current.body} onChange={(body) => change({ body })} />
          <div className="qv-kbdoc__savebar">
            <span className="qv-kbmuted">Saving makes version {current.base + 1}. Earlier ones stay in History.</span>
            <span className="qv-kbspacer" />
            <Button
              variant="ghost"
              onClick={() => {
                stop();
                setEditorKey((n) => n + 1);
              }}
            >
              Cancel
            </Button>
            <Button icon="check" disabled={!canSave(current, saving) || reloadingFrom !== null} onClick={() => void save()}>
              Save
            </Button>
          </div>
        </div>
      ) : (
        <>
          <header className="qv-kbdoc__head">
            <div className="qv-kbdoc__titlerow">
              <h1>{page.title}</h1>
              <div className="qv-kbdoc__actions">
                {page.canEdit ? (
                  <Button size="sm" icon="pencil" onClick={() => setEditing(true)}>
                    Edit
                  </Button>
                ) : null}
                <Button size="sm" variant="secondary" onClick={() => setDialog("history")}>
                  History
                </Button>
                {page.canManage ? <IconButton size="sm" icon="settings" label="Page settings" onClick={() => setDialog("settings")} /> : null}
              </div>
            </div>
            <div className="qv-kbdoc__chips">
              {page.kind === "index" ? <span className="qv-kbchip">Start here</span> : null}
              <AudienceChip roomId={page.roomId} projectId={page.projectId} />
              {page.tags.map((tag) => (
                <span key={tag} className="qv-kbchip">
                  {tag}
                </span>
              ))}
              {page.editPolicy === "owners" ? (
                <span className="qv-kbchip" title="Only its owner and workspace owners edit it">
                  <Icon name="lock" size={12} />
                  Owners edit
                </span>
              ) : null}
            </div>
            <p className="qv-kbmuted">
              v{page.version} · Updated {formatWhen(page.updatedAt)}
              {page.updatedBy ? ` by ${ws.displayName(page.updatedBy)}` : ""}
              {page.ownerId ? ` · Looked after by ${ws.displayName(page.ownerId)}` : ""}
            </p>
          </header>
          {proposals.map((proposal) => (
            <ProposalCard key={proposal.id} proposal={proposal} onOpen={() => onOpenProposal(proposal)} />
          ))}
          {page.body.trim() ? (
            <KnowledgeBody markdown={page.body} pages={linkPages} onOpenSlug={onOpenSlug} onNewPage={page.canEdit ? onNewPage : undefined} />
          ) : (
            <div className="qv-kbdoc__blank">
              <p className="qv-kbmuted">Nothing written yet.</p>
              {page.canEdit ? (
                <Button size="sm" variant="secondary" onClick={() => setEditing(true)}>
                  Write it
                </Button>
              ) : null}
            </div>
          )}
          <FactsSection pageId={page.id} entries={entries} canEdit={page.canEdit} onChanged={reload} />
          {page.kind === "index" ? <RecentlyChanged pages={summaries} onOpenSlug={onOpenSlug} /> : null}
        </>
      )}
      {dialog === "history" ? (
        <HistoryDialog
          page={page}
          onClose={() => setDialog(null)}
          onRestored={() => {
            setDialog(null);
            reload();
          }}
        />
      ) : null}
      {dialog === "settings" ? (
        <PageSettingsDialog
          page={page}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            reload();
          }}
          onDeleted={() => {
            setDialog(null);
            onDeleted();
          }}
        />
      ) : null}
    </article>
  );
}
