import { useEffect, useState } from "react";
import type { Conversation, Member, Message } from "../../api/types";
import { firstName } from "../../lib/format";
import { markdownToPlainText } from "../../markdown/text";
import { Avatar, Button, Icon, Modal, Spinner, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { shortenHomePath } from "./historyRules";
import { ACCESS_WORDS, STATUS_WORDS, pastLine, type AgentStatus, type PastConversation } from "./chatRules";
import { runtimeNameOf } from "../../workspace/lookups";
import { errorText } from "../../api/errors";


/** The agent's state as a small chip in the chat's header. */
export function AgentStatusChip({ status }: { status: AgentStatus }) {
  return (
    <span className={`qv-agentchip qv-agentchip--${status}`}>
      {status === "working" ? <Spinner size={10} /> : <span className="qv-agentchip__dot" aria-hidden="true" />}
      {STATUS_WORDS[status]}
    </span>
  );
}

/** The chat's earlier conversations, to read or come back to. */
export function PastConversationsDialog({
  chatId,
  canImport,
  onPick,
  onImport,
  onClose,
}: {
  chatId: string;
  canImport: boolean;
  onPick: (item: PastConversation) => void;
  onImport: () => void;
  onClose: () => void;
}) {
  const ws = useWorkspace();
  const toast = useToast();
  const [items, setItems] = useState<PastConversation[] | null>(null);
  useEffect(() => {
    let current = true;
    ws.api.chatConversations(chatId).then(
      (answer: unknown) => current && setItems(Array.isArray(answer) ? (answer as PastConversation[]) : []),
      (failure: unknown) => {
        if (!current) return;
        toast(errorText(failure), { tone: "danger" });
        setItems([]);
      },
    );
    return () => {
      current = false;
    };
  }, [ws.api, chatId, toast]);

  return (
    <Modal
      inline
      width={520}
      header="Past conversations"
      onClose={onClose}
      footer={
        canImport ? (
          <Button variant="secondary" icon="download" onClick={onImport}>
            Import history…
          </Button>
        ) : undefined
      }
    >
      {items === null ? (
        <p className="qv-past__note">Loading…</p>
      ) : items.length <= 1 ? (
        <p className="qv-past__note">
          Nothing earlier yet. When you start a new conversation, this one moves here and you can come back to it any time.
          {canImport ? " You can also bring in your Claude Code and Codex sessions." : ""}
        </p>
      ) : (
        <ul className="qv-past">
          {items.map((item) => (
            <li key={item.id}>
              <button type="button" className="qv-rowbtn qv-past__row" onClick={() => onPick(item)}>
                <Icon name={item.imported ? "terminal" : "history"} size={16} />
                <span className="qv-archived__text">
                  <strong>{item.title}</strong>
                  <span className="qv-archived__line">{pastLine(item)}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}

/** Who an agent is and how it works, for the people who chat with it. */
export function AgentAboutDialog({ agent, onClose, onSettings }: { agent: Member; onClose: () => void; onSettings?: () => void }) {
  const ws = useWorkspace();
  const settings = agent.agent;
  const mine = settings?.ownerMemberId === ws.me.id;
  const owner = settings ? ws.member(settings.ownerMemberId) : undefined;
  const ownerFirst = firstName(owner?.displayName);
  const gateway = ws.agentGateway(agent.id);
  const access = ACCESS_WORDS[settings?.accessLevel ?? "edit"] ?? "edit";
  const runtime = settings?.runtime === "codex" ? "Codex" : settings?.runtime === "acp" ? `${runtimeNameOf(agent)} (ACP)` : "Claude Code";
  const rows: [string, React.ReactNode][] = [
    ["Owner", mine ? "You" : owner?.displayName ?? "—"],
    [
      "Computer",
      gateway ? (
        <>
          <span className={gateway.online ? "qv-about__dot is-on" : "qv-about__dot"} aria-hidden="true" />
          {gateway.name} · {gateway.online ? "online" : "offline"}
        </>
      ) : (
        "None yet"
      ),
    ],
    ["Access", `${access.charAt(0).toUpperCase()}${access.slice(1)}${settings?.workdir ? ` in ${settings.workdir}` : ""}`],
    ["Purpose", (typeof settings?.purpose === "string" && settings.purpose) || "—"],
    ["Runs with", `${runtime}${settings?.model ? ` · ${settings.model}` : ""}`],
    [
      "Permission",
      settings?.permissionMode === "ask" && settings.accessLevel !== "full"
        ? `Asks ${mine ? "you" : ownerFirst} in Quorvane for anything beyond its access`
        : "Anything beyond its access is denied",
    ],
    ["Sessions", settings?.sessionMode === "visible" ? `Background Claude Code sessions ${mine ? "you" : ownerFirst} can open` : "One-off runs, out of sight"],
  ];
  if (!mine && settings?.requireApproval) rows.push(["Approval", `${ownerFirst} approves each request first`]);
  return (
    <Modal
      inline
      width={460}
      header={
        <span className="qv-about__head">
          <Avatar name={agent.displayName} handle={agent.handle} kind="agent" memberId={agent.id} size={32} />
          <span>
            {agent.displayName} <span className="qv-archived__line">@{agent.handle}</span>
          </span>
        </span>
      }
      onClose={onClose}
      footer={
        onSettings ? (
          <Button variant="secondary" icon="settings-2" onClick={onSettings}>
            Agent settings
          </Button>
        ) : undefined
      }
    >
      <dl className="qv-about">
        {rows.map(([term, value]) => (
          <div key={term} className="qv-about__row">
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </Modal>
  );
}

const QUOTE_LIMIT = 280;

/** Posts an agent's answer from the private chat into one of the user's rooms. */
export function ShareAnswerDialog({ chat, answer, onClose, onOpenRoom }: { chat: Conversation; answer: Message; onClose: () => void; onOpenRoom: (id: string) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const rooms = ws.state.conversations.values()
    .filter((c) => c.kind === "room" && !c.archivedAt && c.memberIds.includes(ws.me.id))
    .sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  const [roomId, setRoomId] = useState(() => (rooms.find((r) => r.name === "general") ?? rooms[0])?.id ?? "");
  const [busy, setBusy] = useState(false);
  const author = ws.member(answer.authorMemberId);
  const plain = markdownToPlainText(answer.body ?? "");
  const quote = plain.length > QUOTE_LIMIT ? `${plain.slice(0, QUOTE_LIMIT)}…` : plain;
  const room = rooms.find((r) => r.id === roomId);
  const share = async () => {
    if (!room || busy) return;
    setBusy(true);
    try {
      const result = (await ws.api.shareAnswer(chat.id, answer.id, room.id)) as { roomId?: string } | null;
      onClose();
      const target = result?.roomId ?? room.id;
      toast(room.name ? `Shared in #${room.name}` : "Shared in the room", { action: "Open", onAction: () => onOpenRoom(target) });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setBusy(false);
    }
  };
  return (
    <Modal
      inline
      width={460}
      header={`Share ${author ? `${author.displayName}'s` : "this"} answer`}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!room || busy} onClick={() => void share()}>
            Share in #{room?.name ?? ""}
          </Button>
        </>
      }
    >
      <blockquote className="qv-share__quote">{quote}</blockquote>
      <p className="qv-past__note">It's posted as your message, quoted, saying it came from your private chat. It doesn't start any agent.</p>
      {rooms.length === 0 ? (
        <p className="qv-past__note">You're not in any room yet.</p>
      ) : (
        <div className="qv-share__rooms" role="radiogroup" aria-label="Rooms">
          {rooms.map((r) => (
            <label key={r.id} className="qv-share__room">
              <input type="radio" name="share-room" checked={r.id === roomId} onChange={() => setRoomId(r.id)} />#{r.name}
            </label>
          ))}
        </div>
      )}
    </Modal>
  );
}

/** Where an imported conversation came from, and what continuing it does. */
export function ImportedConversationNote({ item, agentName }: { item: PastConversation; agentName: string }) {
  const imported = item.imported;
  if (!imported) return null;
  return (
    <span className="qv-imported-note">
      {shortenHomePath(imported.cwd) || imported.cwd} on {imported.computerName}.{" "}
      {imported.resumable ? "Continue picks up the real session there." : `${agentName} can't resume it, so continuing starts a new session with this conversation as context.`}
      {imported.skipped > 0 ? ` Its first ${imported.skipped} turns stayed on the computer.` : ""}
    </span>
  );
}

