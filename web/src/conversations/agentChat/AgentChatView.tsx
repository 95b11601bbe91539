import { Suspense, lazy, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { hasFeature } from "../../api/features";
import type { SettingsTarget } from "../../workspace/navigation";
import type { Conversation, Message, NotifyLevel } from "../../api/types";
import { RoomComposer } from "../../composer/ConversationComposer";
import { firstName, formatWhen } from "../../lib/format";
import { copyText } from "../../lib/shell";
import { markdownToPlainText } from "../../markdown/text";
import { Avatar, Banner, Button, ConfirmButton, Icon, PaneHeader, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { findConversation } from "../../workspace/rules";
import { ConnectionBanner } from "../ConnectionBanner";
import { OFFLINE_PLACEHOLDER } from "../ConversationView";
import { PopMenu } from "../DmHeaderActions";
import { MessageList } from "../MessageList";
import { AgentAboutDialog, AgentStatusChip, ImportedConversationNote, PastConversationsDialog, ShareAnswerDialog } from "./ChatDialogs";
import {
  ACCESS_WORDS,
  agentStatus,
  computerPhrase,
  continuedText,
  copyChatAsMarkdown,
  importsAllowed,
  lastAnswer,
  loadEarlierMessages,
  runtimeWord,
  type PastConversation,
} from "./chatRules";
import { importOutcome, type ImportResult } from "./historyRules";
import "../actions.css";
import "./agentChat.css";
import { errorText } from "../../api/errors";
import { CallBarSlot, CallButtonSlot } from "../../voice/slots";
import { RoomFilesButton } from "../../files/RoomFilesButton";
import { onHistoryImportRequest, takeHistoryImportRequest } from "../../agents/pageRules";
import { PermissionRequestCard } from "../../agents/runs/PermissionCards";
import "../../workspace/workspace.css";

const ChatMemoryButton = lazy(() => import("../../memory/ChatMemoryButton").then((m) => ({ default: m.ChatMemoryButton })));
const LazyHistoryImportDialog = lazy(() => import("./HistoryImportDialog").then((m) => ({ default: m.HistoryImportDialog })));

export interface AgentChatViewProps {
  conversation: Conversation;
  compact: boolean;
  composerKey: number;
  composerFocus: number;
  flashId: string | null;
  openSettings: (target: SettingsTarget) => void;
  onOpen: (roomId: string) => void;
}

type Dialog = "past" | "import" | "about" | null;

interface Earlier {
  conversation: PastConversation;
  messages: Message[] | null;
  flashId: string | null;
}

const DEFAULT_STARTERS = ["What can you help me with?", "Catch me up on what the team talked about this week", "What do you remember about how we work?"];


const NOTIFY: { level: NotifyLevel; label: string }[] = [
  { level: "all", label: "Every message" },
  { level: "mentions", label: "Only @mentions and agent replies" },
  { level: "off", label: "Nothing" },
];

/** The private chat with one agent: its state, the messages, earlier conversations and the composer. */
export function AgentChatView({ conversation: chat, compact, composerKey, composerFocus, flashId, openSettings, onOpen }: AgentChatViewProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const { state, me, connection } = ws;
  const agentMember = chat.agentId ? ws.member(chat.agentId) : undefined;
  const agent = agentMember && !agentMember.removedAt ? agentMember : undefined;
  const name = agent?.displayName ?? "Removed agent";
  const owner = agent?.agent ? ws.member(agent.agent.ownerMemberId) : undefined;
  const mine = agent?.agent?.ownerMemberId === me.id;
  const canUse = Boolean(agent && ws.canUseAgent(agent));
  const readOnly = !canUse;
  const gateway = agent ? ws.agentGateway(agent.id) : undefined;
  const runs = useMemo(() => Object.values(state.runs), [state.runs]);
  const status = agentStatus({ agent, chatId: chat.id, runs, online: agent ? ws.agentOnline(agent.id) : false });
  const phrase = computerPhrase(agent, me.id, gateway, owner);
  const canImport = importsAllowed({ agent, meId: me.id, canUse, feature: hasFeature(state.workspace, "history-import") });
  const canManage = Boolean(agent && ws.canManageAgent(agent));
  const [dialog, setDialog] = useState<Dialog>(null);
  const [earlier, setEarlier] = useState<Earlier | null>(null);
  const [sharing, setSharing] = useState<Message | null>(null);
  const picking = useRef(0);
  const openPast = useCallback(() => setDialog("past"), []);

  // The agent's page asks for the import dialog by opening this chat: take that ask once, and any later one.
  useEffect(() => {
    if (!canImport) return undefined;
    if (takeHistoryImportRequest(chat.id)) setDialog("import");
    return onHistoryImportRequest((id) => {
      if (id === chat.id && takeHistoryImportRequest(id)) setDialog("import");
    });
  }, [canImport, chat.id]);

  const all = state.messages.get(chat.id);
  const messages = useMemo(() => all?.filter((m) => !(m.kind === "system" && m.system?.event === "chat_reset")), [all]);
  const answer = lastAnswer(all, (id) => ws.member(id)?.kind === "agent");
  const hasPlain = (all ?? []).some((m) => m.kind === "message");

  const backToCurrent = useCallback(() => {
    picking.current += 1;
    setEarlier(null);
  }, []);

  const showEarlier = useCallback(
    async (item: PastConversation, flash: string | null = null) => {
      setDialog(null);
      if (item.current) {
        backToCurrent();
        return;
      }
      const ticket = ++picking.current;
      setEarlier({ conversation: item, messages: null, flashId: flash });
      try {
        await loadEarlierMessages(
          (before) => ws.api.chatConversationMessages(chat.id, item.id, before) as Promise<Message[]>,
          (loaded) => setEarlier((now) => (now && now.conversation.id === item.id && picking.current === ticket ? { ...now, messages: loaded } : now)),
          () => picking.current !== ticket,
        );
      } catch (failure) {
        if (picking.current !== ticket) return;
        toast(errorText(failure), { tone: "danger" });
        backToCurrent();
      }
    },
    [ws.api, chat.id, toast, backToCurrent],
  );

  // A jump to a message of an earlier conversation shows that conversation.
  useEffect(() => {
    if (!flashId || !all || all.some((m) => m.id === flashId)) return undefined;
    let current = true;
    (async () => {
      const where = (await ws.api.chatMessageConversation(chat.id, flashId)) as { conversationId?: string; current?: boolean };
      if (!current || !where?.conversationId || where.current) return;
      const list = (await ws.api.chatConversations(chat.id)) as PastConversation[];
      const item = Array.isArray(list) ? list.find((c) => c.id === where.conversationId) : undefined;
      if (current && item) await showEarlier(item, flashId);
    })().catch(() => undefined);
    return () => {
      current = false;
    };
  }, [flashId, all, ws.api, chat.id, showEarlier]);

  const refresh = () => ws.loadConversation(chat.id).catch(() => undefined);

  const startNew = async () => {
    try {
      await ws.api.resetAgentChat(chat.id);
      backToCurrent();
      await refresh();
      toast(`New conversation. ${name} starts fresh; the last one is under Past conversations.`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const continueEarlier = async (item: PastConversation) => {
    try {
      await ws.api.continueChatConversation(chat.id, item.id);
      backToCurrent();
      await refresh();
      toast(continuedText(item, name));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const removeImport = async (item: PastConversation) => {
    if (!item.imported) return;
    try {
      await ws.api.removeImport(chat.id, item.imported.id);
      backToCurrent();
      toast(`Took “${item.title}” out of this chat. It's still on ${item.imported.computerName}.`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const setNotify = async (level: NotifyLevel) => {
    try {
      const answer = (await ws.api.setNotify(chat.id, level)) as Conversation;
      if (answer?.id) ws.upsertConversation(answer);
      toast(level === "off" ? `Muted your chat with ${name}` : `You'll be notified when ${name} answers`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const copyChat = async () => {
    try {
      const shown = earlier?.conversation;
      const text = await copyChatAsMarkdown(
        (before) => (shown ? ws.api.chatConversationMessages(chat.id, shown.id, before) : ws.api.messages(chat.id, before)) as Promise<Message[]>,
        { title: name, handle: agent?.handle, workspace: state.workspace.name, author: (id) => (id === me.id ? me.displayName : ws.displayName(id)) },
      );
      if (await copyText(text)) toast("Chat copied as Markdown");
      else toast("Couldn't copy the chat.", { tone: "danger" });
    } catch {
      toast("Couldn't copy the chat.", { tone: "danger" });
    }
  };

  const onImported = async (results: ImportResult[]) => {
    setDialog(null);
    const outcome = importOutcome(results);
    const openId = outcome.openId;
    toast(outcome.text, {
      tone: outcome.danger ? "danger" : undefined,
      ...(openId
        ? {
            action: "Open",
            onAction: () => {
              void (async () => {
                const list = (await ws.api.chatConversations(chat.id)) as PastConversation[];
                const item = Array.isArray(list) ? list.find((c) => c.id === openId) : undefined;
                if (item) await showEarlier(item);
              })().catch(() => undefined);
            },
          }
        : {}),
    });
  };

  // ---------- header ----------

  const purpose = typeof agent?.agent?.purpose === "string" ? agent.agent.purpose : "";
  const subtitle = compact
    ? `Private chat${purpose ? ` · ${purpose}` : ""}`
    : [
        "Private chat · only you can see this",
        purpose,
        agent?.agent?.runtime === "codex" ? "Codex" : agent?.agent?.runtime === "acp" ? "ACP agent" : "",
        agent && !mine ? `${firstName(owner?.displayName)}'s` : "",
      ]
        .filter(Boolean)
        .join(" · ");

  const actions = (
    <>
      <AgentStatusChip status={status} />
      <CallButtonSlot chat={chat} agent={agent} hidden={Boolean(earlier)} offline={connection === "offline"} />
      <RoomFilesButton conversationId={chat.id} />
      {agent && canUse && hasFeature(state.workspace, "agent-memory") ? (
        <Suspense fallback={null}>
          <ChatMemoryButton key={chat.id} agent={agent} chatId={chat.id} onOpenMemory={() => openSettings({ tab: "agents", agentId: agent.id, agentTab: "memory" })} />
        </Suspense>
      ) : null}
      <PopMenu icon="share" label="Share" menuLabel="Share">
        {(close) => (
          <>
            <button
              type="button"
              role="menuitem"
              className="qv-moremenu__item"
              disabled={!all || all.length === 0}
              onClick={() => {
                close();
                void copyChat();
              }}
            >
              <Icon name="copy" size={15} />
              <span className="qv-moremenu__text">Copy chat as Markdown</span>
            </button>
            <button
              type="button"
              role="menuitem"
              className="qv-moremenu__item"
              disabled={!answer}
              onClick={() => {
                close();
                if (answer) setSharing(answer);
              }}
            >
              <Icon name="forward" size={15} />
              <span className="qv-moremenu__text">Share last answer to a room…</span>
            </button>
          </>
        )}
      </PopMenu>
      <PopMenu icon="ellipsis" label="Chat options" menuLabel="Chat options" width={280}>
        {(close) => (
          <>
            {canManage && agent ? (
              <MenuItem icon="settings-2" label="Agent settings" onClick={() => (close(), openSettings({ tab: "agents", agentId: agent.id }))} />
            ) : null}
            {agent ? <MenuItem icon="info" label="About this agent" onClick={() => (close(), setDialog("about"))} /> : null}
            <MenuItem icon="rotate-ccw" label="Start a new conversation" disabled={!canUse || !hasPlain} onClick={() => (close(), void startNew())} />
            <MenuItem icon="history" label="Past conversations…" onClick={() => (close(), setDialog("past"))} />
            {canImport ? <MenuItem icon="download" label="Import history…" onClick={() => (close(), setDialog("import"))} /> : null}
            <div className="qv-moremenu__sep" role="separator" />
            <div role="group" aria-label="Notify me about">
              <div className="qv-moremenu__heading">Notify me about</div>
              {NOTIFY.map((n) => (
                <button
                  key={n.level}
                  type="button"
                  role="menuitemradio"
                  aria-checked={(chat.notify ?? "all") === n.level}
                  className="qv-moremenu__item"
                  onClick={() => {
                    close();
                    void setNotify(n.level);
                  }}
                >
                  <Icon name={(chat.notify ?? "all") === n.level ? "circle-check" : "circle"} size={15} />
                  <span className="qv-moremenu__text">{n.label}</span>
                </button>
              ))}
            </div>
          </>
        )}
      </PopMenu>
    </>
  );

  // ---------- banners ----------

  const elsewhere = mine && agent ? <ElsewhereApprovals agentId={agent.id} /> : null;
  let earlierBanner: ReactNode = null;
  if (earlier) {
    const item = earlier.conversation;
    earlierBanner = (
      <div className="qv-earlier" role="status">
        <div className="qv-earlier__text">
          {item.imported ? (
            <>
              <strong>Imported from {runtimeWord(item.imported.runtime)}</strong> · {formatWhen(item.startedAt)} · {item.title}
              <div className="qv-earlier__note">
                <ImportedConversationNote item={item} agentName={name} />
              </div>
            </>
          ) : (
            <>
              <strong>Earlier conversation</strong> · {formatWhen(item.startedAt)} · {item.title}
            </>
          )}
        </div>
        <div className="qv-earlier__actions">
          <Button size="sm" variant="ghost" onClick={backToCurrent}>
            Back to current
          </Button>
          {item.imported ? (
            <ConfirmButton confirmLabel="Take it out of this chat" onConfirm={() => void removeImport(item)}>
              Remove
            </ConfirmButton>
          ) : null}
          {readOnly ? null : (
            <Button size="sm" onClick={() => void continueEarlier(item)}>
              Continue this conversation
            </Button>
          )}
        </div>
      </div>
    );
  }

  // ---------- the empty chat ----------

  const computerSentence = phrase
    ? `It runs on ${phrase} with ${ACCESS_WORDS[agent?.agent?.accessLevel ?? "edit"] ?? "edit"} access.`
    : `It isn't set up on a computer yet, so it can't answer until ${mine ? "you pick one in its settings" : `${firstName(owner?.displayName)} sets one up`}.`;
  const offline = connection === "offline";
  const agentOffline = status === "offline";
  const empty = agent ? (
    <div className="qv-convempty qv-agentempty">
      <Avatar name={agent.displayName} handle={agent.handle} kind="agent" memberId={agent.id} size={72} />
      <h3 className="qv-convempty__title">Ask {name} anything.</h3>
      <p>
        Only you can see this chat. {name} answers every message here — no @ needed — and can read the rooms you're in to find context. {computerSentence}
      </p>
      {readOnly ? null : (
        <div className="qv-agentempty__starters">
          {(Array.isArray(agent.agent?.starters) && (agent.agent?.starters as string[]).length > 0 ? (agent.agent?.starters as string[]) : DEFAULT_STARTERS).map((text) => (
            <Button key={text} variant="secondary" size="sm" disabled={agentOffline} onClick={() => void ws.send(chat.id, text).catch((f: unknown) => toast(errorText(f), { tone: "danger" }))}>
              {text}
            </Button>
          ))}
        </div>
      )}
      {canImport ? (
        <Button variant="link" size="sm" onClick={() => setDialog("import")}>
          Bring in your Claude Code and Codex sessions
        </Button>
      ) : null}
    </div>
  ) : null;

  // ---------- the note and the composer ----------

  let note: { lock: boolean; text: string } | null = null;
  if (!agent) note = { lock: true, text: "This agent was removed. You can still read this chat, but nobody will answer." };
  else if (!canUse) note = { lock: true, text: `${name} isn't shared with you anymore. You can still read this chat; ask ${firstName(owner?.displayName)} to share it again.` };
  else if (!gateway) note = { lock: false, text: `${name} has no computer yet. ${mine ? "Pick one in its settings" : `Ask ${firstName(owner?.displayName)} to set one up`}; messages wait until then.` };
  else if (!gateway.online) note = { lock: false, text: `${name} is offline — it'll start when ${phrase} is back.` };

  const placeholder = offline
    ? OFFLINE_PLACEHOLDER
    : readOnly
      ? "This chat is read-only."
      : earlier
        ? "Continue this conversation to reply in it."
        : `Ask ${name} anything…`;

  return (
    <section className={compact ? "qv-conversation qv-conversation--compact" : "qv-conversation"} aria-label={`Private chat with ${name}`}>
      <PaneHeader
        glyph={
          <Avatar
            name={name}
            handle={agent?.handle}
            kind="agent"
            memberId={agent?.id ?? chat.agentId ?? undefined}
            size={28}
            offline={!agent || status === "offline"}
          />
        }
        title={
          <>
            {name}
            {agent ? <span className="qv-agentchat__handle"> @{agent.handle}</span> : null}
          </>
        }
        subtitle={subtitle}
        actions={actions}
      />
      <ConnectionBanner />
      <CallBarSlot roomId={chat.id} />
      {elsewhere}
      {earlierBanner}
      <MessageList
        conversationId={chat.id}
        messages={earlier ? earlier.messages : messages}
        inRoom={!earlier}
        flashId={earlier ? earlier.flashId : flashId}
        onShare={(message) => setSharing(message)}
        scrollKey={earlier ? `${chat.id}:${earlier.conversation.id}` : chat.id}
        empty={earlier ? <div className="qv-convempty">Nothing in this conversation.</div> : empty}
      />
      <div className="qv-conversation__foot">
        {note ? (
          <div className="qv-convbar">
            <Icon name={note.lock ? "lock" : "monitor-off"} size={15} /> {note.text}
          </div>
        ) : null}
        <RoomComposer
          key={`chat:${chat.id}:${composerKey}:${earlier ? "earlier" : "current"}`}
          conversation={chat}
          composerKey={composerKey}
          composerFocus={composerFocus}
          compact={compact}
          placeholder={placeholder}
          disabled={offline || readOnly || Boolean(earlier)}
          draftKey={earlier ? undefined : `chat:${chat.id}:${composerKey}`}
          onResume={openPast}
        />
      </div>
      {dialog === "past" ? (
        <PastConversationsDialog
          chatId={chat.id}
          canImport={canImport}
          onPick={(item) => void showEarlier(item)}
          onImport={() => setDialog("import")}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === "about" && agent ? (
        <AgentAboutDialog
          agent={agent}
          onClose={() => setDialog(null)}
          onSettings={canManage ? () => (setDialog(null), openSettings({ tab: "agents", agentId: agent.id })) : undefined}
        />
      ) : null}
      {dialog === "import" && agent ? (
        <Suspense fallback={null}>
          <LazyHistoryImportDialog chatId={chat.id} agent={agent} onClose={() => setDialog(null)} onImported={(results) => void onImported(results)} />
        </Suspense>
      ) : null}
      {sharing ? <ShareAnswerDialog chat={chat} answer={sharing} onClose={() => setSharing(null)} onOpenRoom={onOpen} /> : null}
    </section>
  );
}

function MenuItem({ icon, label, disabled, onClick }: { icon: Parameters<typeof Icon>[0]["name"]; label: string; disabled?: boolean; onClick: () => void }) {
  return (
    <button type="button" role="menuitem" className="qv-moremenu__item" disabled={disabled} onClick={onClick}>
      <Icon name={icon} size={15} />
      <span className="qv-moremenu__text">{label}</span>
    </button>
  );
}

const REQUEST_QUOTE = 140;

/** Approvals the owner is asked for from conversations they are not in. */
function ElsewhereApprovals({ agentId }: { agentId: string }) {
  const ws = useWorkspace();
  const toast = useToast();
  const waiting = ws.state.approvals.filter((a) => a.run.agentMemberId === agentId && !findConversation(ws.state, a.run.roomId));
  // Steps it asks to take in conversations the owner isn't in would otherwise reach them nowhere.
  const asking = ws.state.permissions.filter((p) => p.status === "pending" && p.agentMemberId === agentId && !findConversation(ws.state, p.roomId));
  if (waiting.length === 0 && asking.length === 0) return null;
  const name = ws.displayName(agentId);
  const decide = async (runId: string, approve: boolean) => {
    try {
      await (approve ? ws.api.approveRun(runId) : ws.api.declineRun(runId));
      toast(approve ? `Approved. ${name} will start.` : "Declined");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  return (
    <>
      {waiting.map((approval) => (
        <Banner
          key={approval.run.id}
          tone="agent"
          action={
            <>
              <Button size="sm" variant="secondary" onClick={() => void decide(approval.run.id, false)}>
                Decline
              </Button>
              <Button size="sm" onClick={() => void decide(approval.run.id, true)}>
                Approve
              </Button>
            </>
          }
        >
          {firstName(ws.displayName(approval.run.requestedBy))} asks {name} in {approval.where}: “{markdownToPlainText(approval.text).slice(0, REQUEST_QUOTE)}”
        </Banner>
      ))}
      {asking.map((request) => (
        <PermissionRequestCard key={request.id} request={request} agentName={name} />
      ))}
    </>
  );
}
