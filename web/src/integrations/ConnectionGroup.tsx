import { useState, type ReactNode } from "react";
import type { Connection, ConnectionsOverview } from "../agents/connections";
import { Button } from "../ui";
import { draftFromConnection, type ConnectionDraft } from "./connectionDrafts";
import { ConnectionCard } from "./ConnectionCard";
import { ConnectionForm } from "./ConnectionForm";
import "./connections.css";

/** A connection being edited, with its form's values. */
export interface EditingConnection {
  id: string;
  draft: ConnectionDraft;
}

/** An entry's group of connections: its key, its connections, the draft a new one starts from, the add button's label, the words when there is none. */
export type ConnectionGroupOf = (entryKey: string, connections: Connection[], newDraft: () => ConnectionDraft, addLabel: string | null, emptyText?: string) => ReactNode;

/** The cards of a set of connections, with the form for a new one or a connection being edited. */
export function ConnectionGroup({
  entryKey,
  connections,
  overview,
  manage,
  newDraft,
  drafts,
  editing,
  setEditing,
  save,
  addLabel,
  emptyText,
  onCloseEmpty,
  onChanged,
}: {
  entryKey: string;
  connections: Connection[];
  overview: ConnectionsOverview;
  manage: boolean;
  newDraft: () => ConnectionDraft;
  drafts: DraftStore;
  editing: EditingConnection | null;
  setEditing: (value: EditingConnection | null) => void;
  save: (draft: ConnectionDraft, existing: Connection | null, entryKey: string) => Promise<void>;
  addLabel: string | null;
  emptyText?: string;
  onCloseEmpty?: () => void;
  onChanged: () => void;
}) {
  const kept = drafts.get(entryKey);
  const formOpen = kept !== undefined || (manage && connections.length === 0 && addLabel !== null && drafts.closed(entryKey) === false);
  return (
    <>
      {connections.map((c) =>
        editing?.id === c.id ? (
          <ConnectionForm
            key={c.id}
            draft={editing.draft}
            existing={c}
            onChange={(draft) => setEditing({ id: c.id, draft })}
            onCancel={() => setEditing(null)}
            onSave={() => save(editing.draft, c, entryKey)}
          />
        ) : (
          <ConnectionCard key={c.id} connection={c} overview={overview} manage={manage} onEdit={() => setEditing({ id: c.id, draft: draftFromConnection(c, overview.templates) })} onChanged={onChanged} />
        ),
      )}
      {!manage && connections.length === 0 && emptyText ? <p className="qv-cn-muted">{emptyText}</p> : null}
      {manage && addLabel !== null ? (
        formOpen ? (
          <ConnectionForm
            draft={kept ?? newDraft()}
            existing={null}
            onChange={(draft) => drafts.set(entryKey, draft)}
            onCancel={() => {
              drafts.drop(entryKey, connections.length > 0);
              if (connections.length === 0) onCloseEmpty?.();
            }}
            onSave={() => save(kept ?? newDraft(), null, entryKey)}
          />
        ) : (
          <Button variant="secondary" onClick={() => drafts.set(entryKey, newDraft())}>
            {addLabel}
          </Button>
        )
      ) : null}
    </>
  );
}

export interface DraftStore {
  get(key: string): ConnectionDraft | undefined;
  set(key: string, draft: ConnectionDraft): void;
  drop(key: string, closed: boolean): void;
  closed(key: string): boolean;
}

export function useDraftStore(): DraftStore {
  const [drafts, setDrafts] = useState<Record<string, ConnectionDraft>>({});
  const [closedKeys, setClosed] = useState<Record<string, boolean>>({});
  return {
    get: (key) => drafts[key],
    set: (key, draft) => {
      setDrafts((d) => ({ ...d, [key]: draft }));
      setClosed((c) => ({ ...c, [key]: false }));
    },
    drop: (key, closed) => {
      setDrafts((d) => {
        const { [key]: _gone, ...rest } = d;
        return rest;
      });
      setClosed((c) => ({ ...c, [key]: closed }));
    },
    closed: (key) => closedKeys[key] === true,
  };
}
