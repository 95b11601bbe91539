import { useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { Avatar, Button, ConfirmButton, IconButton, Spinner, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { App, AppEntity, AppEnv, AppRecord } from "./api";
import { FieldEditor, ValueShown } from "./AppDataFields";
import { useApps } from "./AppsProvider";
import { changedFields, editorValue, fieldLabel, recordTitle } from "./dataRules";
import { appMoment, appPersonName } from "./words";
import "./apps.css";

/** One record beside the data: its fields, edited in place where people may, and its discussion. */
export function AppRecordPanel({
  app,
  env,
  entityName,
  entity,
  recordId,
  editable,
  onClose,
  onChanged,
}: {
  app: App;
  env: AppEnv;
  entityName: string;
  entity: AppEntity;
  recordId: string;
  editable: boolean;
  onClose: () => void;
  onChanged: () => void;
}) {
  const ws = useWorkspace();
  const { api } = useApps();
  const toast = useToast();
  const [record, setRecord] = useState<AppRecord | null>(null);
  const [comments, setComments] = useState<{ id: string; authorId: string; body: string; at: string }[]>([]);
  const [edits, setEdits] = useState<Record<string, unknown>>({});
  const [reply, setReply] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let current = true;
    setRecord(null);
    api.comments(app.id, env, recordId).then(
      (answer) => {
        if (!current) return;
        setRecord(answer.record);
        setComments(answer.comments);
        setEdits(Object.fromEntries(Object.entries(entity.fields).map(([name, field]) => [name, editorValue(answer.record.data[name], field)])));
      },
      (failure: unknown) => current && toast(errorText(failure), { tone: "danger" }),
    );
    return () => {
      current = false;
    };
  }, [api, app.id, env, recordId, entity, toast]);

  let changes: Record<string, unknown> = {};
  let invalid: string | null = null;
  if (record) {
    try {
      changes = changedFields(entity, record, edits);
    } catch (failure) {
      invalid = errorText(failure);
    }
  }

  const save = async () => {
    if (!record || busy || Object.keys(changes).length === 0) return;
    setBusy(true);
    try {
      const saved = await api.updateRecord(app.id, env, record.id, changes);
      setRecord(saved);
      toast("Saved");
      onChanged();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (!record) return;
    try {
      await api.deleteRecord(app.id, env, record.id);
      onChanged();
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const comment = async () => {
    const body = reply.trim();
    if (!record || !body) return;
    try {
      const added = await api.comment(app.id, env, record.id, body);
      setComments((now) => [...now, added]);
      setReply("");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  return (
    <aside className="qv-recordpanel" aria-label="Record">
      <header className="qv-recordpanel__head">
        <div>
          <div className="qv-appmuted">{entity.label ?? fieldLabel(entityName, undefined)}</div>
          <h3>{record ? recordTitle(record, entity) : "…"}</h3>
        </div>
        <IconButton icon="x" label="Close" onClick={onClose} />
      </header>
      {record ? (
        <>
          <div className="qv-recordpanel__fields">
            {Object.entries(entity.fields).map(([name, field]) => (
              <div key={name} className="qv-recordpanel__field">
                <span className="qv-recordpanel__label">
                  {fieldLabel(name, field)}
                  {field.required ? " · required" : ""}
                </span>
                {editable ? <FieldEditor name={name} field={field} value={edits[name]} onChange={(v) => setEdits((now) => ({ ...now, [name]: v }))} /> : <ValueShown value={record.data[name]} field={field} />}
              </div>
            ))}
          </div>
          <p className="qv-appmuted">
            Added by {appPersonName(ws.member(record.createdBy))} {appMoment(record.createdAt)} · changed by {appPersonName(ws.member(record.updatedBy))} {appMoment(record.updatedAt)}
          </p>
          {invalid ? <p className="qv-apperror">{invalid}</p> : null}
          {editable ? (
            <div className="qv-recordpanel__actions">
              <Button size="sm" disabled={busy || Boolean(invalid) || Object.keys(changes).length === 0} onClick={() => void save()}>
                Save changes
              </Button>
              <ConfirmButton confirmLabel="Delete this record" onConfirm={() => void remove()}>
                Delete
              </ConfirmButton>
            </div>
          ) : (
            <p className="qv-appmuted">Agents keep these records: people read them here.</p>
          )}
          <h4>Discussion</h4>
          {comments.length === 0 ? <p className="qv-appmuted">No comments yet.</p> : null}
          <ul className="qv-recordpanel__comments">
            {comments.map((c) => {
              const author = ws.member(c.authorId);
              return (
                <li key={c.id}>
                  <Avatar name={author?.displayName ?? "Someone"} handle={author?.handle} kind={author?.kind} memberId={c.authorId} size={24} />
                  <div>
                    <strong>{appPersonName(author)}</strong> <span className="qv-appmuted">{appMoment(c.at)}</span>
                    <p>{c.body}</p>
                  </div>
                </li>
              );
            })}
          </ul>
          <TextArea rows={2} maxLength={4000} aria-label="Add a comment" placeholder="Add a comment" value={reply} onChange={(e) => setReply(e.target.value)} />
          <Button size="sm" variant="secondary" disabled={!reply.trim()} onClick={() => void comment()}>
            Comment
          </Button>
        </>
      ) : (
        <Spinner size={16} />
      )}
    </aside>
  );
}
