import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { errorText } from "../api/errors";
import { renderMarkdown } from "../markdown/render";
import { Button, Icon, Modal, Tabs, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { HuddlesApi } from "./api";
import { acceptedFixes, lineCount, notesSubtitle, useNotesReader } from "./notesWords";
import type { HuddleNotesState, NotesLine, NotesSuggestion } from "./types";
import { firstName } from "./words";
import { formatTimeOf } from "../lib/format";


/** An agent's correction to the notes, with Accept and Dismiss while it is open. */
function SuggestionCard({ suggestion, line, canDecide, onDecide }: { suggestion: NotesSuggestion; line?: NotesLine; canDecide: boolean; onDecide?: (status: "accepted" | "dismissed") => Promise<void> }) {
  const ws = useWorkspace();
  const [busy, setBusy] = useState(false);
  const agent = ws.displayName(suggestion.agentId) || "An agent";
  const verb = suggestion.status === "open" ? "suggests a correction" : suggestion.status === "accepted" ? "corrected" : "suggested";
  const by = suggestion.decidedBy ? ws.displayName(suggestion.decidedBy) : "";
  const decide = (status: "accepted" | "dismissed") => {
    if (!onDecide) return;
    setBusy(true);
    void onDecide(status).finally(() => setBusy(false));
  };
  return (
    <article className="qv-notes-fix" aria-busy={busy || undefined}>
      <header className="qv-notes-fix__head">
        <strong>{agent}</strong> {verb}
        {suggestion.status !== "open" ? (
          <span className="qv-notes-fix__decided">
            {" "}
            · {suggestion.status === "accepted" ? "Accepted" : "Dismissed"}
            {by ? ` by ${firstName(by)}` : ""}
          </span>
        ) : null}
      </header>
      {line ? (
        <p className="qv-notes-fix__about">
          {line.speakerName} said “{line.text}”
        </p>
      ) : suggestion.about ? (
        <p className="qv-notes-fix__about">About {suggestion.about}</p>
      ) : null}
      <p className="qv-notes-fix__correction">{suggestion.correction}</p>
      {suggestion.why ? <p className="qv-notes-fix__why">{suggestion.why}</p> : null}
      {suggestion.status === "open" && canDecide ? (
        <div className="qv-notes-fix__actions">
          <Button size="sm" disabled={busy} onClick={() => decide("accepted")}>
            Accept
          </Button>
          <Button size="sm" variant="secondary" disabled={busy} onClick={() => decide("dismissed")}>
            Dismiss
          </Button>
        </div>
      ) : null}
    </article>
  );
}

/** The notes of a huddle: the written notes with corrections, and who said what. */
function NotesView({ api, huddleId, version, live, canDecide }: { api: Pick<HuddlesApi, "notes" | "decideSuggestion">; huddleId: string; version: number; live: boolean; canDecide: boolean }) {
  const ws = useWorkspace();
  const toast = useToast();
  const notes = useNotesReader(api, huddleId, version, live);
  const [tab, setTab] = useState("notes");
  const list = useRef<HTMLDivElement>(null);
  const follow = useRef(true);
  const open = notes.suggestions.filter((s) => s.status === "open").sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  const decided = notes.suggestions.filter((s) => s.status !== "open").sort((a, b) => (b.decidedAt ?? "").localeCompare(a.decidedAt ?? ""));
  const lineById = new Map(notes.lines.map((l) => [l.id, l]));
  const fixes = acceptedFixes(notes.suggestions);

  useLayoutEffect(() => {
    const el = list.current;
    if (el && live && follow.current) el.scrollTop = el.scrollHeight;
  }, [live, notes.lines.length, tab]);
  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const onScroll = () => (follow.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 40);
    el.addEventListener("scroll", onScroll);
    return () => el.removeEventListener("scroll", onScroll);
  }, [tab, notes.loaded]);

  const decide = async (s: NotesSuggestion, status: "accepted" | "dismissed") => {
    try {
      await api.decideSuggestion(huddleId, s.id, status);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    notes.reload();
  };
  const card = (s: NotesSuggestion) => <SuggestionCard key={s.id} suggestion={s} line={s.lineId !== null ? lineById.get(s.lineId) : undefined} canDecide={canDecide} onDecide={(status) => decide(s, status)} />;

  if (!notes.loaded) return <p className="qv-notes__status">{notes.error ?? "Reading the notes…"}</p>;
  return (
    <div className="qv-notes">
      <Tabs
        tabs={[
          { id: "notes", label: open.length ? `Notes · ${open.length} to check` : "Notes" },
          { id: "lines", label: `Who said what · ${notes.lines.length}` },
        ]}
        value={tab}
        onChange={setTab}
      />
      {notes.error ? (
        <p className="qv-notes__status" role="status">
          {notes.error}
        </p>
      ) : null}
      {tab === "notes" ? (
        <div className="qv-notes__body">
          {open.length ? (
            <section aria-label="Agents' corrections to check" className="qv-notes__fixes">
              {open.map(card)}
            </section>
          ) : null}
          {notes.body ? (
            <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(notes.body) }} />
          ) : (
            <p className="qv-notes__empty">
              {notes.lines.length
                ? "The notes are written from what's said every minute or so: the first ones are on their way."
                : "Nothing heard yet. The notes are written from what's said, every minute or so."}
            </p>
          )}
          {notes.writtenAt ? <p className="qv-notes__when">Written at {formatTimeOf(notes.writtenAt)} from what was said and shown.</p> : null}
          {decided.length ? (
            <details className="qv-notes__earlier">
              <summary>Earlier corrections · {decided.length}</summary>
              {decided.map(card)}
            </details>
          ) : null}
        </div>
      ) : (
        <div className="qv-notes__lines" ref={list}>
          {notes.lines.length === 0 ? <p className="qv-notes__empty">Nothing heard yet. Each voice is heard on its own, so every line says who spoke.</p> : null}
          {notes.lines.map((line, i) => {
            const prev = notes.lines[i - 1];
            const same = prev && prev.speakerName === line.speakerName && prev.kind === line.kind;
            const fix = fixes.get(line.id);
            const fixBy = fix?.decidedBy ? ws.displayName(fix.decidedBy) : "";
            return (
              <div key={line.id} className={same ? "qv-notes__line qv-notes__line--more" : "qv-notes__line"}>
                {same ? null : (
                  <div className="qv-notes__who">
                    {line.kind === "screen" ? <Icon name="monitor" size={12} /> : null}
                    <strong>{line.kind === "screen" ? `${line.speakerName}'s screen` : line.speakerName}</strong>
                    <time>{formatTimeOf(line.startedAt)}</time>
                  </div>
                )}
                <p>{line.text}</p>
                {fix ? (
                  <p className="qv-notes__fixed">
                    {fix.correction} · {ws.displayName(fix.agentId) || "An agent"}'s correction{fixBy ? `, accepted by ${firstName(fixBy)}` : ""}
                  </p>
                ) : null}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}

/** The notes beside the stage. */
export function NotesPane({ api, huddleId, notes, onClose }: { api: Pick<HuddlesApi, "notes" | "decideSuggestion">; huddleId: string; notes: HuddleNotesState; onClose: () => void }) {
  const ws = useWorkspace();
  return (
    <aside className="qv-notes-pane" aria-label="Notes">
      <header className="qv-notes-pane__head">
        <div>
          <h3>Notes</h3>
          <small>{notesSubtitle(notes, { meId: ws.me.id, displayName: ws.displayName })}</small>
        </div>
        <button type="button" className="hw-wb__btn" title="Close the notes" aria-label="Close the notes" onClick={onClose}>
          <Icon name="x" size={14} />
        </button>
      </header>
      <NotesView api={api} huddleId={huddleId} version={notes.version} live canDecide />
    </aside>
  );
}

/** On an ended huddle's card: its notes, in a dialog. */
export function NotesDialog({ api, huddleId, lines }: { api: Pick<HuddlesApi, "notes" | "decideSuggestion">; huddleId: string; lines: number }) {
  const [open, setOpen] = useState(false);
  if (lines <= 0) return null;
  return (
    <>
      <Button size="sm" variant="secondary" onClick={() => setOpen(true)}>
        Notes
      </Button>
      {open ? (
        <Modal
          width={640}
          header={
            <span className="qv-notes-dialog__head">
              The huddle's notes <small>{lineCount(lines)}</small>
            </span>
          }
          onClose={() => setOpen(false)}
        >
          <NotesView api={api} huddleId={huddleId} version={0} live={false} canDecide />
        </Modal>
      ) : null}
    </>
  );
}
