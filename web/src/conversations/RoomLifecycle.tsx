import { useState } from "react";
import type { Conversation } from "../api/types";
import { useSession } from "../session/SessionProvider";
import { Button, EmptyState, Field, Modal, Select, Spinner, TextInput, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { readWorkspaceMemory, writeWorkspaceMemory, RECENT_LIMIT } from "../workspace/frameRules";
import { isCurrentEntry } from "../workspace/switcherLogic";
import { useWorkspaceDirectoryEntries } from "../workspace/WorkspaceSwitcher";
import type { LifecycleAction } from "./roomRules";
import { deleteConfirmMatches, moveSkippedLines, moveSummaryText, type MoveAnswer } from "./roomRules";
import "./rooms.css";

/*
 * Archive, move and delete: the three dialogs that change a room's life.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export function ArchiveRoomDialog({ room, onClose }: { room: Conversation; onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const archive = async () => {
    setSending(true);
    try {
      ws.upsertConversation((await ws.api.archiveRoom(room.id)) as Conversation);
      toast(`Archived #${room.name}`, {
        action: "Undo",
        onAction: () =>
          void ws.api.restoreRoom(room.id).then(
            (answer: Conversation) => ws.upsertConversation(answer),
            (failure: unknown) => toast(`Couldn't undo the archive: ${errorText(failure)}`, { tone: "danger" }),
          ),
      });
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setSending(false);
    }
  };
  return (
    <Modal
      inline
      width={460}
      onClose={onClose}
      header={`Archive #${room.name}?`}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button icon="archive" disabled={sending} onClick={() => void archive()}>
            Archive room
          </Button>
        </>
      }
    >
      <ul className="qv-lifecycle__list">
        <li>The room becomes read-only. No one can post, reply or react.</li>
        <li>Agents and automations stop working in it.</li>
        <li>Messages and files stay, and the people in it can still read them.</li>
        <li>It moves to Archived in the sidebar. You can restore it any time.</li>
      </ul>
      {error ? <p className="qv-lifecycle__error">{error}</p> : null}
    </Modal>
  );
}

function MoveRoomDialog({ room, onClose }: { room: Conversation; onClose: () => void }) {
  const ws = useWorkspace();
  const session = useSession();
  const toast = useToast();
  const entries = useWorkspaceDirectoryEntries();
  const targets = entries.filter((e) => e.server === ws.account.server && e.reachable && !isCurrentEntry(e, ws.account.server, ws.state.workspace.id));
  const [target, setTarget] = useState<string | null>(targets[0]?.workspace.id ?? null);
  const already = Boolean(room.archivedAt);
  const [archiveOriginal, setArchiveOriginal] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [answer, setAnswer] = useState<MoveAnswer | null>(null);
  const title = `Move #${room.name} to another workspace`;
  const close = () => {
    if (!sending) onClose();
  };

  if (targets.length === 0) {
    return (
      <Modal
        inline
        width={500}
        onClose={onClose}
        header={title}
        footer={
          <Button variant="secondary" onClick={onClose}>
            Close
          </Button>
        }
      >
        <EmptyState icon="arrow-right-left">You're not in another workspace on this server. Join or create one first.</EmptyState>
      </Modal>
    );
  }

  if (answer) {
    const targetName = targets.find((t) => t.workspace.id === target)?.workspace.name ?? answer.workspaceName;
    const openIt = () => {
      if (!target) return;
      const memory = readWorkspaceMemory(ws.account.server, target);
      writeWorkspaceMemory(ws.account.server, target, {
        last: answer.room.id,
        recent: [answer.room.id, ...memory.recent.filter((id) => id !== answer.room.id)].slice(0, RECENT_LIMIT),
      });
      onClose();
      session.switchWorkspace(ws.account.server, target);
      toast(`Opened #${answer.room.name} in ${targetName}`);
    };
    return (
      <Modal
        inline
        width={480}
        onClose={onClose}
        header={`Moved to ${answer.workspaceName}`}
        footer={
          <>
            <Button variant="secondary" onClick={onClose}>
              Done
            </Button>
            <Button onClick={openIt}>Open it</Button>
          </>
        }
      >
        <p>{moveSummaryText(answer)}</p>
        {moveSkippedLines(answer.skipped).map((line) => (
          <p key={line} className="qv-lifecycle__note">
            {line}
          </p>
        ))}
      </Modal>
    );
  }

  const targetName = targets.find((t) => t.workspace.id === target)?.workspace.name ?? "that workspace";
  const move = async () => {
    if (!target) return;
    setSending(true);
    setError(null);
    try {
      setAnswer((await ws.api.moveRoom(room.id, target, already ? false : archiveOriginal)) as MoveAnswer);
    } catch (failure) {
      setError(errorText(failure));
    }
    setSending(false);
  };
  return (
    <Modal
      inline
      width={500}
      onClose={sending ? undefined : close}
      header={title}
      footer={
        <>
          <Button variant="secondary" disabled={sending} onClick={close}>
            Cancel
          </Button>
          <Button disabled={sending || !target} onClick={() => void move()}>
            {sending ? (
              <>
                <Spinner /> Moving…
              </>
            ) : (
              "Move"
            )}
          </Button>
        </>
      }
    >
      <Field label="Workspace">
        <Select
          aria-label="Workspace"
          value={target ?? undefined}
          options={targets.map((t) => ({ value: t.workspace.id, label: t.workspace.name }))}
          onChange={(event) => setTarget(event.target.value)}
        />
      </Field>
      <p className="qv-lifecycle__note">
        <b>Copied:</b> messages and threads, files, pins, reactions, and the people who are also in {targetName}.
      </p>
      <p className="qv-lifecycle__note">
        <b>Not copied:</b> agents, runs, automations, apps and poll votes.
      </p>
      <p className="qv-lifecycle__note">Anyone who isn't in {targetName} keeps their name on what they wrote, as a former member.</p>
      {already ? (
        <p className="qv-lifecycle__note">The original is already archived and stays that way.</p>
      ) : (
        <Toggle label="Archive the original afterwards" detail="It becomes read-only here. You can restore it later." checked={archiveOriginal} onChange={setArchiveOriginal} />
      )}
      {error ? <p className="qv-lifecycle__error">{error}</p> : null}
    </Modal>
  );
}

function DeleteRoomDialog({ room, onClose }: { room: Conversation; onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [typed, setTyped] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const name = room.name ?? "";
  const matches = deleteConfirmMatches(typed, name);
  const remove = async () => {
    if (!matches || sending) return;
    setSending(true);
    try {
      await ws.api.deleteRoom(room.id, typed);
      toast(`Deleted #${name}`);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setSending(false);
    }
  };
  return (
    <Modal
      inline
      width={460}
      onClose={onClose}
      header={`Delete #${name}?`}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="danger" icon="trash-2" disabled={!matches || sending} onClick={() => void remove()}>
            Delete room
          </Button>
        </>
      }
    >
      <p>This removes every message and file in #{name} for good. It can't be undone.</p>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void remove();
        }}
      >
        <Field label={`Type ${name} to confirm`} error={error}>
          <TextInput autoFocus mono placeholder={name} value={typed} onChange={(event) => setTyped(event.target.value)} />
        </Field>
      </form>
    </Modal>
  );
}

export function RoomLifecycleDialog({ room, action, onClose }: { room: Conversation; action: LifecycleAction; onClose: () => void }) {
  if (action === "archive") return <ArchiveRoomDialog room={room} onClose={onClose} />;
  if (action === "move") return <MoveRoomDialog room={room} onClose={onClose} />;
  return <DeleteRoomDialog room={room} onClose={onClose} />;
}
