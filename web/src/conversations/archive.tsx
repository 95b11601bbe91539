import { useCallback, useRef, useState } from "react";
import { hasFeature } from "../api/features";
import type { Conversation } from "../api/types";
import { Button, Icon, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { LifecycleAction } from "./roomRules";
import { canManageRoom } from "./roomRules";
import "../workspace/workspace.css";

/** Whether the user may archive, move or delete the room, and whether it is archived. */
export function useRoomArchiveState(room: Conversation): { allowed: boolean; archived: boolean } {
  const ws = useWorkspace();
  return {
    allowed: hasFeature(ws.state.workspace, "room-archive") && canManageRoom(room, ws.me),
    archived: Boolean(room.archivedAt),
  };
}

export function useRestoreRoom(room: Conversation): { restore: () => Promise<void>; busy: boolean } {
  const ws = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const restore = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      ws.upsertConversation((await ws.api.restoreRoom(room.id)) as Conversation);
      toast(`Restored #${room.name}`);
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, [ws, toast, room.id, room.name]);
  return { restore, busy };
}

const ARCHIVED_TEXT = "This room is archived. Restore it to post.";

/** In place of the composer of an archived room, or of a deleted relay's direct message. */
export function ArchivedRoomBar({ room, onAction }: { room: Conversation; onAction: (action: LifecycleAction) => void }) {
  const { allowed } = useRoomArchiveState(room);
  const { restore, busy } = useRestoreRoom(room);
  const relay = room.purpose === "relay_dm";
  return (
    <div className="qv-convbar qv-archivedbar" role="status">
      <Icon name="archive" size={15} />
      <span className="qv-archivedbar__text">{relay ? "This relay was deleted. Your conversation with it is kept, read-only." : ARCHIVED_TEXT}</span>
      {allowed && !relay ? (
        <span className="qv-archivedbar__actions">
          <Button size="sm" disabled={busy} onClick={() => void restore()}>
            Restore
          </Button>
          <Button size="sm" variant="secondary" onClick={() => onAction("move")}>
            Move
          </Button>
          <Button size="sm" variant="secondary" onClick={() => onAction("delete")}>
            Delete
          </Button>
        </span>
      ) : null}
    </div>
  );
}

export function ArchivedThreadBar() {
  return (
    <div className="qv-convbar qv-archivedbar" role="status">
      <Icon name="archive" size={15} /> {ARCHIVED_TEXT}
    </div>
  );
}
