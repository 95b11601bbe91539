import { useEffect, useMemo, useRef, useState } from "react";
import type { Conversation } from "../api/types";
import { formatWhen } from "../lib/format";
import { renderMarkdown } from "../markdown";
import { Button, Choices, ConfirmButton, Field, Icon, Modal, Select, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { errorText, useKnowledgeApi } from "./api";
import { knowledgeAudienceOptions, knowledgeEditPolicyOptions, revisionWord, settingsChanges, settingsDraftFrom, type SettingsDraft } from "./pageRules";
import { normalizeKnowledgeTags } from "./text";
import { TextDiff } from "./TextDiff";
import type { EditPolicy, KnowledgePage, KnowledgeRevision } from "./types";

function useRooms(): Conversation[] {
  const ws = useWorkspace();
  return useMemo(() => ws.state.conversations.values(), [ws.state.conversations]);
}

export function NewPageDialog({ initialTitle = "", onClose, onCreated }: { initialTitle?: string; onClose: () => void; onCreated: (page: KnowledgePage) => void }) {
  const api = useKnowledgeApi();
  const toast = useToast();
  const rooms = useRooms();
  const [title, setTitle] = useState(initialTitle);
  const [roomId, setRoomId] = useState("");
  const [tags, setTags] = useState("");
  const [policy, setPolicy] = useState<EditPolicy>("members");
  const [sending, setSending] = useState(false);
  const send = async () => {
    if (!title.trim() || sending) return;
    setSending(true);
    try {
      const answer = await api.create({ title: title.trim(), roomId: roomId || null, tags: normalizeKnowledgeTags(tags), editPolicy: policy });
      onCreated(answer.page);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };
  return (
    <Modal
      width={520}
      onClose={onClose}
      header="New page"
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button icon="plus" disabled={!title.trim() || sending} onClick={() => void send()}>
            Create and write it
          </Button>
        </>
      }
    >
      <form
        className="qv-kbform"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <Field label="Title">
          <TextInput autoFocus maxLength={120} placeholder="e.g. How we deploy" value={title} onChange={(e) => setTitle(e.target.value)} />
        </Field>
        <Field
          label="Who it's for"
          hint={roomId ? "Only the room's members see it, and agents working there or for them." : "Every person and agent in the workspace can read it."}
        >
          <Select aria-label="Who it's for" options={knowledgeAudienceOptions(rooms)} value={roomId} onChange={(change) => setRoomId(change.target.value)} />
        </Field>
        <Field label="Tags" hint="Separate them with commas, e.g. ops, onboarding">
          <TextInput placeholder="Optional" value={tags} onChange={(e) => setTags(e.target.value)} />
        </Field>
        <Choices legend="Who can edit it" name="kb-new-policy" options={knowledgeEditPolicyOptions("you")} value={policy} onChange={(id) => setPolicy(id as EditPolicy)} />
        <button type="submit" hidden aria-hidden="true" tabIndex={-1} />
      </form>
    </Modal>
  );
}

export function PageSettingsDialog({ page, onClose, onSaved, onDeleted }: { page: KnowledgePage; onClose: () => void; onSaved: () => void; onDeleted: () => void }) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const rooms = useRooms();
  const [draft, setDraft] = useState<SettingsDraft>(() => settingsDraftFrom(page));
  const [sending, setSending] = useState(false);
  const who = draft.ownerId === ws.me.id ? "you" : draft.ownerId ? ws.displayName(draft.ownerId) : "workspace owners";
  const audience = useMemo(() => {
    const options = knowledgeAudienceOptions(rooms);
    if (page.roomId && !options.some((o) => o.value === page.roomId)) options.push({ value: page.roomId, label: "Its room" });
    return options;
  }, [rooms, page.roomId]);
  const people = [
    { value: "", label: "Workspace owners" },
    ...[...ws.people]
      .sort((a, b) => a.displayName.localeCompare(b.displayName))
      .map((p) => ({ value: p.id, label: p.id === ws.me.id ? `${p.displayName} (you)` : p.displayName })),
  ];
  const save = async () => {
    setSending(true);
    try {
      await api.pageSettings(page.id, settingsChanges(page, draft));
      onSaved();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };
  const remove = async () => {
    setSending(true);
    try {
      await api.remove(page.id);
      toast(`Deleted ${page.title}.`);
      onDeleted();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };
  const roomChanged = draft.roomId !== (page.roomId ?? "");
  return (
    <Modal
      width={540}
      onClose={onClose}
      header="Page settings"
      footer={
        <>
          {page.kind === "topic" ? (
            <ConfirmButton confirmLabel="Delete it and its history" onConfirm={() => void remove()} disabled={sending}>
              Delete page
            </ConfirmButton>
          ) : null}
          <span className="qv-kbspacer" />
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={sending} onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      <div className="qv-kbform">
        <Field label="Looked after by" hint="They decide its settings and the edits agents propose, with workspace owners.">
          <Select aria-label="Looked after by" options={people} value={draft.ownerId} onChange={(c) => setDraft((d) => ({ ...d, ownerId: c.target.value }))} />
        </Field>
        {page.kind === "topic" ? (
          page.projectId ? (
            <Field label="Who it's for" hint="A project's page: only its members, and agents working in its rooms for them.">
              <span className="qv-kbchip qv-kbchip--private">
                <Icon name="lock" size={12} />
                Project members
              </span>
            </Field>
          ) : (
            <Field
              label="Who it's for"
              hint={
                page.fromMessage
                  ? "It was saved from a message, so it stays with that message's room."
                  : roomChanged
                    ? "Moving it changes who can see it as soon as you save."
                    : undefined
              }
            >
              <Select
                aria-label="Who it's for"
                disabled={page.fromMessage}
                options={audience}
                value={draft.roomId}
                onChange={(c) => setDraft((d) => ({ ...d, roomId: c.target.value }))}
              />
            </Field>
          )
        ) : null}
        <Choices
          legend="Who can edit it"
          name="kb-settings-policy"
          options={knowledgeEditPolicyOptions(who)}
          value={draft.editPolicy}
          onChange={(id) => setDraft((d) => ({ ...d, editPolicy: id as EditPolicy }))}
        />
        <p className="qv-kbmuted qv-kbform__foot">
          <Icon name="info" size={13} />
          Page “{page.slug}”: agents and [[links]] can name it by this.
        </p>
      </div>
    </Modal>
  );
}

type Shown = { version: number; title: string; body: string; before: { title: string; body: string } | null };

export function HistoryDialog({ page, onClose, onRestored }: { page: KnowledgePage; onClose: () => void; onRestored: () => void }) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const [revisions, setRevisions] = useState<KnowledgeRevision[] | null>(null);
  const [selected, setSelected] = useState(page.version);
  const [shown, setShown] = useState<Shown | null>(null);
  const [view, setView] = useState<"diff" | "then">("diff");
  const [restoring, setRestoring] = useState(false);
  const ticket = useRef(0);

  useEffect(() => {
    let live = true;
    api.history(page.id).then(
      (answer) => live && setRevisions(answer.revisions ?? []),
      (failure: unknown) => live && toast(errorText(failure), { tone: "danger" }),
    );
    return () => {
      live = false;
    };
  }, [api, page.id, page.version, toast]);

  useEffect(() => {
    const mine = ++ticket.current;
    setShown(null);
    Promise.all([api.revision(page.id, selected), selected > 1 ? api.revision(page.id, selected - 1) : Promise.resolve(null)]).then(
      ([now, before]) => {
        if (mine === ticket.current) setShown({ version: selected, title: now.title, body: now.body, before });
      },
      (failure: unknown) => {
        if (mine === ticket.current) toast(errorText(failure), { tone: "danger" });
      },
    );
  }, [api, page.id, selected, toast]);

  const restore = async () => {
    setRestoring(true);
    try {
      await api.restore(page.id, selected);
      toast(`Version ${selected} is back, as version ${page.version + 1}.`);
      onRestored();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setRestoring(false);
    }
  };

  return (
    <Modal
      width={920}
      onClose={onClose}
      header={
        <span className="qv-kbdialog__title">
          <Icon name="history" size={16} />
          History of {page.title}
        </span>
      }
    >
      <div className="qv-kbhistory">
        <nav className="qv-kbhistory__list" aria-label="Versions">
          {revisions === null ? (
            <p className="qv-kbmuted">Loading…</p>
          ) : (
            revisions.map((revision) => (
              <button
                key={revision.version}
                type="button"
                className={revision.version === selected ? "qv-kbhistory__item qv-kbhistory__item--on" : "qv-kbhistory__item"}
                aria-current={revision.version === selected ? "true" : undefined}
                onClick={() => setSelected(revision.version)}
              >
                <span className="qv-kbhistory__version">
                  v{revision.version}
                  {revision.version === page.version ? <span className="qv-kbchip">now</span> : null}
                </span>
                <span>
                  {revisionWord(revision.via, revision.restoredVersion)}
                  {revision.editedBy ? ` · ${ws.displayName(revision.editedBy)}` : ""}
                </span>
                <span className="qv-kbmuted">{formatWhen(revision.createdAt)}</span>
                {revision.note ? <span className="qv-kbmuted">{revision.note}</span> : null}
              </button>
            ))
          )}
        </nav>
        <div className="qv-kbhistory__view">
          <div className="qv-kbhistory__bar">
            <div className="qv-kbswitch" role="group" aria-label="Show">
              <button type="button" aria-pressed={view === "diff"} className={view === "diff" ? "qv-kbswitch__on" : undefined} onClick={() => setView("diff")}>
                What changed
              </button>
              <button type="button" aria-pressed={view === "then"} className={view === "then" ? "qv-kbswitch__on" : undefined} onClick={() => setView("then")}>
                The page then
              </button>
            </div>
            {page.canEdit && selected !== page.version ? (
              <Button size="sm" variant="secondary" icon="rotate-ccw" disabled={restoring} onClick={() => void restore()}>
                Restore v{selected}
              </Button>
            ) : null}
          </div>
          {!shown ? (
            <p className="qv-kbmuted">Loading…</p>
          ) : view === "diff" ? (
            <>
              {shown.before && shown.before.title !== shown.title ? (
                <p>
                  Renamed from “{shown.before.title}” to “{shown.title}”.
                </p>
              ) : null}
              {shown.version === 1 ? <p>The first version.</p> : null}
              <TextDiff before={shown.before?.body ?? ""} after={shown.body} />
            </>
          ) : (
            <div className="qv-body qv-kbhistory__then" dangerouslySetInnerHTML={{ __html: renderMarkdown(shown.body) }} />
          )}
        </div>
      </div>
    </Modal>
  );
}
