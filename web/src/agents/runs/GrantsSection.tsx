import { useEffect, useState } from "react";
import type { Member } from "../../api/types";
import { errorText } from "../../api/errors";
import { firstName, formatWhenToday } from "../../lib/format";
import { DayPicker } from "../../schedule/Pickers";
import { Button, ConfirmButton, IconButton, TextArea, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { SettingsRowGroup } from "../kit";
import { useAgentToolsApi } from "../tools";
import { dateKeyToEndOfDay, formatDateKey, isoToDateKey, parseDateKey } from "./dayKeys";
import "./runs.css";

export interface Grant {
  id: string;
  text: string;
  expiresAt: string | null;
  expired?: boolean;
  createdBy?: string | null;
}

interface Form {
  id: string | null;
  text: string;
  until: string;
}

const MAX_CHARS = 500;

function startOfToday(): Date {
  const day = new Date();
  day.setHours(0, 0, 0, 0);
  return day;
}

/** What an agent's owner told it it may do, in words. */
export function GrantsSection({ agent, canEdit }: { agent: Member; canEdit: boolean }) {
  const ws = useWorkspace();
  const api = useAgentToolsApi();
  const toast = useToast();
  const [grants, setGrants] = useState<Grant[] | null>(null);
  const [form, setForm] = useState<Form | null>(null);
  const [sending, setSending] = useState(false);

  useEffect(() => {
    let live = true;
    api.grants(agent.id).then(
      (answer: unknown) => live && setGrants(Array.isArray(answer) ? (answer as Grant[]) : []),
      () => live && setGrants([]),
    );
    return () => {
      live = false;
    };
  }, [api, agent.id]);

  const save = async () => {
    if (!form || !form.text.trim()) return;
    setSending(true);
    try {
      const expiresAt = dateKeyToEndOfDay(form.until);
      const text = form.text.trim();
      const answer = (form.id ? await api.updateGrant(agent.id, form.id, text, expiresAt) : await api.addGrant(agent.id, text, expiresAt)) as Grant;
      setGrants((list) => (form.id ? (list ?? []).map((g) => (g.id === form.id ? answer : g)) : [...(list ?? []), answer]));
      setForm(null);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  const remove = async (grant: Grant) => {
    try {
      await api.removeGrant(agent.id, grant.id);
      setGrants((list) => (list ?? []).filter((g) => g.id !== grant.id));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const editor = form ? (
    <div className="sec-row qv-grant__form" key="form">
      <TextArea
        aria-label="The permission"
        rows={2}
        maxLength={MAX_CHARS}
        autoFocus
        placeholder="You may push to the staging branch of vela-svc."
        value={form.text}
        onChange={(event) => setForm({ ...form, text: event.target.value })}
      />
      <div className="qv-grant__until">
        <span>Until</span>
        <DayPicker
          aria-label="Until"
          placeholder="No end date"
          min={startOfToday()}
          value={parseDateKey(form.until) ?? null}
          onChange={(day) => setForm({ ...form, until: formatDateKey(day) })}
        />
        {form.until ? (
          <Button size="sm" variant="ghost" onClick={() => setForm({ ...form, until: "" })}>
            No end date
          </Button>
        ) : null}
        <span className="qv-grant__buttons">
          <Button size="sm" variant="ghost" onClick={() => setForm(null)}>
            Cancel
          </Button>
          <Button size="sm" disabled={sending || !form.text.trim()} onClick={() => void save()}>
            {form.id ? "Save" : "Add permission"}
          </Button>
        </span>
      </div>
    </div>
  ) : null;

  // A teammate reads what the owner granted, in the owner's name; the advice is the owner's.
  const mine = agent.agent?.ownerMemberId === ws.me.id;
  const owner = mine ? "" : firstName(ws.displayName(agent.agent?.ownerMemberId)) || "Its owner";
  return (
    <SettingsRowGroup
      title={mine ? "Permissions you've granted" : `Permissions ${owner} has granted`}
      sub={
        mine
          ? `What ${agent.displayName} may do, in your words: it reads these as its owner's word, and can't change them. This tells it what it may do; to let it run a command, also allow the command in What it can do.`
          : `What ${agent.displayName} may do, in ${owner}'s words: it reads these as its owner's word, and can't change them.`
      }
      action={
        canEdit && !form ? (
          <Button size="sm" variant="secondary" icon="plus" onClick={() => setForm({ id: null, text: "", until: "" })}>
            Add a permission
          </Button>
        ) : null
      }
    >
      {grants === null ? <div className="sec-row">Loading…</div> : null}
      {grants && grants.length === 0 && !form ? (
        <div className="sec-row">{mine ? `None yet. When ${agent.displayName} asks for access, you can grant it from its card, or add one here.` : "None yet."}</div>
      ) : null}
      {(grants ?? []).map((grant) =>
        form?.id === grant.id ? (
          editor
        ) : (
          <div key={grant.id} className={`sec-row qv-grant${grant.expired ? " qv-grant--expired" : ""}`}>
            <span className="sec-row__main">
              <span className="sec-row__title">{grant.text}</span>
              <span className="sec-row__detail">
                {grant.expiresAt ? `${grant.expired ? "Ended" : "Until"} ${formatWhenToday(grant.expiresAt)}` : "No end date"}
                {grant.createdBy && ws.member(grant.createdBy) ? ` · ${firstName(ws.displayName(grant.createdBy))}` : ""}
              </span>
            </span>
            {canEdit ? (
              <>
                <IconButton icon="pencil" label="Edit" size="sm" onClick={() => setForm({ id: grant.id, text: grant.text, until: isoToDateKey(grant.expiresAt) })} />
                <ConfirmButton size="sm" variant="ghost" confirmLabel="Remove" onConfirm={() => void remove(grant)}>
                  Remove
                </ConfirmButton>
              </>
            ) : null}
          </div>
        ),
      )}
      {form && !form.id ? editor : null}
    </SettingsRowGroup>
  );
}
