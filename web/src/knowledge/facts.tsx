import { useEffect, useId, useState } from "react";
import { formatWhen } from "../lib/format";
import { useShownCount } from "../lib/useShownCount";
import { Avatar, Button, Choices, Icon, IconButton, Select, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { errorText, useKnowledgeApi } from "./api";
import { contextChips, factMeta, factRights, isDue, REVIEW_ACTIONS, reviewBody, reviewReady, reviewWords, type ReviewDraft } from "./factRules";
import type { FactContext, KnowledgeEntry, KnowledgeReview } from "./types";

const MAX_FACT = 2000;

function FactOwnerSelect({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  const ws = useWorkspace();
  const options = [
    { value: "", label: "Nobody in particular" },
    ...[...ws.people]
      .sort((a, b) => a.displayName.localeCompare(b.displayName))
      .map((person) => ({ value: person.id, label: person.id === ws.me.id ? `${person.displayName} (you)` : person.displayName })),
  ];
  return <Select aria-label="Who looks after it" options={options} value={value} onChange={(change) => onChange(change.target.value)} />;
}

function FactContextChips({ context }: { context: FactContext }) {
  const { chips, source, unestablished } = contextChips(context);
  if (chips.length === 0 && !source && !unestablished) return null;
  return (
    <div className="qv-kbfact__context">
      {chips.map((chip, index) => {
        switch (chip.kind) {
          case "word":
            return (
              <span key={index} className="qv-kbchip">
                {chip.text}
              </span>
            );
          case "proposed":
            return (
              <span key={index} className="qv-kbchip qv-kbchip--gold" title={chip.title}>
                <Icon name="git-branch" size={12} />
                {chip.text}
              </span>
            );
          case "observed":
            return (
              <span key={index} className="qv-kbchip qv-kbchip--gold" title={chip.title}>
                <Icon name="sparkle" size={12} />
                {chip.text}
              </span>
            );
          case "repository":
            return (
              <span key={index} className="qv-kbchip" title={chip.title}>
                <code>
                  {chip.name}
                  {chip.at}
                </code>
                {chip.paths}
              </span>
            );
          case "stale":
            return (
              <span key={index} className="qv-kbchip qv-kbchip--gold" title={chip.title}>
                {chip.text}
              </span>
            );
        }
      })}
      {source ? <span className="qv-kbfact__source">{source}</span> : null}
      {unestablished ? <span className="qv-kbfact__hint">Checking it makes it established.</span> : null}
    </div>
  );
}

function FactReviewForm({ entry, onDone, onCancel }: { entry: KnowledgeEntry; onDone: () => void; onCancel: () => void }) {
  const api = useKnowledgeApi();
  const toast = useToast();
  const name = useId();
  const [draft, setDraft] = useState<ReviewDraft>({ action: "confirm", evidence: "", text: entry.text });
  const [sending, setSending] = useState(false);
  const words = reviewWords(draft.action);
  const send = async () => {
    setSending(true);
    try {
      await api.review(entry.id, reviewBody(draft));
      onDone();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };
  return (
    <form
      className="qv-kbfact__panel"
      onSubmit={(event) => {
        event.preventDefault();
        if (reviewReady(draft, entry.text) && !sending) void send();
      }}
    >
      <Choices
        name={`review-${name}`}
        options={REVIEW_ACTIONS.map((a) => ({ id: a.action, label: a.label, detail: a.detail }))}
        value={draft.action}
        onChange={(id) => setDraft((now) => ({ ...now, action: id as ReviewDraft["action"] }))}
      />
      {draft.action === "update" ? (
        <TextArea rows={2} maxLength={MAX_FACT} aria-label="What it is now" value={draft.text} onChange={(e) => setDraft((now) => ({ ...now, text: e.target.value }))} />
      ) : null}
      <TextArea
        rows={2}
        autoFocus
        maxLength={MAX_FACT}
        aria-label="Evidence"
        placeholder={draft.action === "remove" ? "Why it's no longer true" : "What you checked: a document, a person, the system itself"}
        value={draft.evidence}
        onChange={(e) => setDraft((now) => ({ ...now, evidence: e.target.value }))}
      />
      <div className="qv-kbfact__buttons">
        <Button type="button" variant="ghost" size="sm" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" size="sm" variant={draft.action === "remove" ? "danger" : "primary"} disabled={!reviewReady(draft, entry.text) || sending}>
          {words.submit}
        </Button>
      </div>
    </form>
  );
}

function FactReviewLog({ entryId }: { entryId: string }) {
  const api = useKnowledgeApi();
  const ws = useWorkspace();
  const [reviews, setReviews] = useState<KnowledgeReview[] | null>(null);
  useEffect(() => {
    let live = true;
    api.reviews(entryId).then(
      (answer) => live && setReviews(answer.reviews ?? []),
      () => live && setReviews([]),
    );
    return () => {
      live = false;
    };
  }, [api, entryId]);
  if (!reviews) return <p className="qv-kbfact__panel qv-kbmuted">Loading…</p>;
  if (reviews.length === 0) return <p className="qv-kbfact__panel qv-kbmuted">Not reviewed yet: it was checked when it was added.</p>;
  return (
    <ol className="qv-kbfact__panel qv-kbfact__log">
      {reviews.map((review) => (
        <li key={review.id}>
          <div>
            <strong>{reviewWords(review.action).log}</strong> by {review.reviewedBy ? ws.displayName(review.reviewedBy) : "someone"} · {formatWhen(review.createdAt)}
          </div>
          {review.evidence ? <div>{review.evidence}</div> : null}
          {review.action === "update" && review.afterText ? <div className="qv-kbmuted">Was: {review.beforeText}</div> : null}
        </li>
      ))}
    </ol>
  );
}

type Panel = "review" | "edit" | "log" | null;

function FactRow({ entry, canEdit, onChanged }: { entry: KnowledgeEntry; canEdit: boolean; onChanged: () => void }) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const [panel, setPanel] = useState<Panel>(null);
  const [text, setText] = useState(entry.text);
  const [owner, setOwner] = useState(entry.ownerId ?? "");
  const [saving, setSaving] = useState(false);
  const rights = factRights(entry, canEdit, ws.me.id);
  const due = isDue(entry);
  const meta = factMeta(entry, (id) => ws.displayName(id));
  const toggle = (next: Panel) => setPanel((now) => (now === next ? null : next));
  const ownerMember = entry.ownerId ? ws.member(entry.ownerId) : undefined;

  const save = async () => {
    setSaving(true);
    try {
      await api.editEntry(entry.id, { text: text.trim(), ownerId: owner || null });
      setPanel(null);
      onChanged();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSaving(false);
  };

  return (
    <li className={due ? "qv-kbfact qv-kbfact--due" : "qv-kbfact"}>
      <div className="qv-kbfact__main">
        <div className="qv-kbfact__text">{entry.text}</div>
        {entry.context ? <FactContextChips context={entry.context} /> : null}
        <div className="qv-kbfact__meta">
          <span className={meta.tone === "gold" ? "qv-kbchip qv-kbchip--gold" : "qv-kbchip"} title={meta.title}>
            <Icon name="clock" size={12} />
            {meta.text}
          </span>
          {entry.ownerId ? (
            <span className="qv-kbfact__owner">
              <Avatar size={16} name={ownerMember?.displayName ?? ws.displayName(entry.ownerId)} memberId={entry.ownerId} photo={ownerMember?.photoUrl} />
              {entry.ownerId === ws.me.id ? "You look after it" : `${ws.displayName(entry.ownerId)} looks after it`}
            </span>
          ) : null}
          {entry.evidence && entry.evidence !== "Added" ? <span className="qv-kbfact__evidence">“{entry.evidence}”</span> : null}
        </div>
      </div>
      <div className="qv-kbfact__actions">
        {rights.review ? (
          <Button size="sm" icon="badge-check" variant={due ? "primary" : "secondary"} aria-expanded={panel === "review"} onClick={() => toggle("review")}>
            Review
          </Button>
        ) : null}
        {rights.edit ? <IconButton size="sm" icon="pencil" label="Edit fact" onClick={() => toggle("edit")} /> : null}
        <IconButton size="sm" icon="history" label="Its reviews" onClick={() => toggle("log")} />
      </div>
      {panel === "review" ? (
        <FactReviewForm
          entry={entry}
          onCancel={() => setPanel(null)}
          onDone={() => {
            setPanel(null);
            onChanged();
          }}
        />
      ) : null}
      {panel === "edit" ? (
        <form
          className="qv-kbfact__panel"
          onSubmit={(event) => {
            event.preventDefault();
            if (text.trim() && !saving) void save();
          }}
        >
          <TextArea rows={2} maxLength={MAX_FACT} aria-label="Fact" value={text} onChange={(e) => setText(e.target.value)} />
          <FactOwnerSelect value={owner} onChange={setOwner} />
          <p className="qv-kbmuted">Editing doesn't count as checking it. Use Review for that.</p>
          <div className="qv-kbfact__buttons">
            <Button type="button" variant="ghost" size="sm" onClick={() => setPanel(null)}>
              Cancel
            </Button>
            <Button type="submit" size="sm" disabled={!text.trim() || saving}>
              Save
            </Button>
          </div>
        </form>
      ) : null}
      {panel === "log" ? <FactReviewLog entryId={entry.id} /> : null}
    </li>
  );
}

export function FactsSection({ pageId, entries, canEdit, onChanged }: { pageId: string; entries: KnowledgeEntry[]; canEdit: boolean; onChanged: () => void }) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const [owner, setOwner] = useState(ws.me.id);
  const [sending, setSending] = useState(false);
  // A page can hold many facts: they are drawn a step at a time.
  const { shown, more } = useShownCount(pageId);
  if (entries.length === 0 && !canEdit) return null;
  const due = entries.filter(isDue).length;
  const add = async () => {
    setSending(true);
    try {
      await api.addEntry(pageId, { text: text.trim(), ownerId: owner || null });
      setText("");
      setAdding(false);
      onChanged();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSending(false);
  };
  return (
    <section className="qv-kbfacts" aria-label="Facts">
      <div className="qv-kbfacts__head">
        <h3>Facts</h3>
        <span className="qv-kbmuted">{entries.length ? `${entries.length} kept checked${due ? ` · ${due} due for review` : ""}` : "None yet"}</span>
        {canEdit && !adding ? (
          <Button size="sm" variant="secondary" icon="plus" onClick={() => setAdding(true)}>
            Add a fact
          </Button>
        ) : null}
      </div>
      {adding ? (
        <form
          className="qv-kbfact__panel"
          onSubmit={(event) => {
            event.preventDefault();
            if (text.trim() && !sending) void add();
          }}
        >
          <TextArea
            rows={2}
            autoFocus
            maxLength={MAX_FACT}
            aria-label="New fact"
            placeholder="Something people can rely on, e.g. “Prod deploys stop at 4pm on Fridays”"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <FactOwnerSelect value={owner} onChange={setOwner} />
          <div className="qv-kbfact__buttons">
            <Button type="button" variant="ghost" size="sm" onClick={() => setAdding(false)}>
              Cancel
            </Button>
            <Button type="submit" size="sm" disabled={!text.trim() || sending}>
              Add
            </Button>
          </div>
        </form>
      ) : null}
      <ul className="qv-kbfacts__list">
        {entries.slice(0, shown).map((entry) => (
          <FactRow key={`${entry.id}:${entry.updatedAt}`} entry={entry} canEdit={canEdit} onChanged={onChanged} />
        ))}
      </ul>
      {entries.length > shown ? (
        <Button size="sm" variant="ghost" onClick={more}>
          Show more
        </Button>
      ) : null}
    </section>
  );
}
