import { useEffect, useState } from "react";
import type { Conversation } from "../api/types";
import { firstName, formatWhen } from "../lib/format";
import { Button, ConfirmButton, Modal, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { PairAvatar } from "../workspace/glyphs";
import "./actions.css";
import { errorText } from "../api/errors";


/** The archived group conversations, for their starters to restore or delete. */
export function ArchivedDmsDialog({ onClose }: { onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [rows, setRows] = useState<Conversation[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    ws.api.archivedDms().then(
      (answer: unknown) => current && setRows(Array.isArray(answer) ? (answer as Conversation[]) : []),
      (failure: unknown) => {
        if (!current) return;
        toast(errorText(failure), { tone: "danger" });
        setRows([]);
      },
    );
    return () => {
      current = false;
    };
  }, [ws.api, toast]);

  const handle = async (row: Conversation, call: () => Promise<unknown>, done: string) => {
    setBusy(row.id);
    try {
      const answer = (await call()) as Conversation | null;
      if (answer && typeof answer === "object" && "id" in answer) ws.upsertConversation(answer);
      setRows((now) => (now ?? []).filter((r) => r.id !== row.id));
      toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setBusy(null);
    }
  };

  return (
    <Modal width={480} header="Archived conversations" onClose={onClose}>
      {rows === null ? (
        <p className="qv-archived__line">Loading…</p>
      ) : rows.length === 0 ? (
        <p className="qv-archived__line">No archived conversations. Whoever starts a group conversation can archive it from its ⋯ menu.</p>
      ) : (
        rows.map((row) => {
          const title = ws.conversationTitle(row);
          const mine = row.createdBy === ws.me.id;
          return (
            <div key={row.id} className="qv-archived__row">
              <PairAvatar others={ws.dmOthers(row)} relay={row.relay ? { name: row.relay.name } : null} size={28} />
              <span className="qv-archived__text">
                <strong>{title}</strong>
                <span className="qv-archived__line">
                  Archived {formatWhen(row.archivedAt)}
                  {mine ? "" : ` · only ${firstName(ws.displayName(row.createdBy))} can restore it`}
                </span>
              </span>
              {mine ? (
                <>
                  <Button size="sm" variant="secondary" disabled={busy !== null} onClick={() => void handle(row, () => ws.api.restoreDm(row.id), `Restored ${title} for everyone in it.`)}>
                    Restore
                  </Button>
                  <ConfirmButton
                    confirmLabel="Delete for everyone"
                    disabled={busy !== null}
                    onConfirm={() => void handle(row, async () => (await ws.api.deleteDm(row.id), null), `Deleted ${title} for everyone.`)}
                  >
                    Delete
                  </ConfirmButton>
                </>
              ) : null}
            </div>
          );
        })
      )}
    </Modal>
  );
}
