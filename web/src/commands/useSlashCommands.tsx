import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { hasFeature } from "../api/features";
import type { Conversation, Member, Run } from "../api/types";
import { openSettings } from "../workspace/navigation";
import type { ComposerSlash, SlashControls } from "../composer/services";
import { feedsApi, githubApi } from "../integrations/feeds";
import { agentToolsApi, standInsApi, statusReportersApi } from "../agents/thinClients";
import { ownValue } from "../lib/outside";
import { copyText, openExternal } from "../lib/shell";
import { dayBeforeMonth } from "../schedule/locale";
import { useEscapeLayer, useToast } from "../ui";
import { useOptionalTodos } from "../work/store";
import { useWorkspace } from "../workspace/context";
import { lastReadBefore } from "../workspace/unreadMarks";
import { BUILTIN_COMMANDS, RESERVED_COMMAND_NAMES } from "./builtins";
import { CommandHint, CommandResultPanel, SlashMenu } from "./CommandViews";
import { commandsClient } from "./commandsClient";
import { approvalsHere, permissionsHere } from "./decisionsHere";
import { runCommandLine, type CommandDeps } from "./executor";
import {
  buildCommandRegistry,
  commandState,
  conversationPlace,
  findCommand,
  parseCommandLine,
  parseSlashInput,
  rankCommands,
  type CommandContext,
  type CommandEnv,
  type CommandOutcome,
  type MemberRef,
  type RankedCommand,
} from "./language";
import { useCommandCatalog } from "./useCommandCatalog";

/*
 * A conversation's slash commands as its composer uses them: the registry,
 * the context that decides what is offered, the menu, hint and result panel,
 * and running a line.
 */

export interface SlashOptions {
  conversation: Conversation;
  /** In a thread pane: the thread's root. */
  threadRootId?: string | null;
  /** Agent chats: opens the list of past conversations. */
  onResume?: () => void;
}

const ACTIVE = new Set(["approval", "queued", "running"]);

const memberRef = (member: Member): MemberRef => ({ id: member.id, handle: member.handle, name: member.displayName, kind: member.kind });

export function useSlashCommands(options: SlashOptions | null): ComposerSlash | null {
  const ws = useWorkspace();
  const toast = useToast();
  const todos = useOptionalTodos();
  const conversation = options?.conversation ?? null;
  const threadRootId = options?.threadRootId ?? null;
  const onResume = options?.onResume;
  const { account, api } = ws;
  const client = useMemo(() => commandsClient(account.server, account.token, api.workspaceId), [account.server, account.token, api.workspaceId]);
  const [catalog, reloadCatalog] = useCommandCatalog(client, `${account.server}|${api.workspaceId ?? ""}`);
  const members = ws.state.members;

  const commands = useMemo(() => {
    // Agents named by the catalogue are looked up by own keys only: "constructor" is nobody.
    const known = (id: string) => ownValue(members, id);
    return buildCommandRegistry({
      builtins: BUILTIN_COMMANDS,
      reserved: RESERVED_COMMAND_NAMES,
      custom: catalog.custom.map((c) => ({
        id: c.id,
        name: c.name,
        description: c.description,
        agentName: known(c.agentId)?.displayName ?? "an agent",
        requiresApproval: c.requiresApproval,
      })),
      relays: catalog.relays ?? [],
      skills: catalog.skills.map((s) => ({
        name: s.name,
        description: s.description,
        agents: s.agentIds.map((id) => known(id)).filter((m): m is Member => Boolean(m)).map(memberRef),
      })),
    });
  }, [catalog, members]);

  const chatAgent = conversation?.kind === "agent" ? ws.member(conversation.agentId) : undefined;
  const runsHere = useCallback(
    (runs: Record<string, Run>) =>
      Object.values(runs).filter(
        (run) => conversation && run.roomId === conversation.id && (!threadRootId || run.threadRootId === threadRootId) && ACTIVE.has(run.status),
      ),
    [conversation, threadRootId],
  );
  const approvals = conversation ? approvalsHere(ws.state.approvals, conversation.id, threadRootId) : [];
  const permissions = conversation ? permissionsHere(ws.state.permissions, ws.state.runs, conversation.id, threadRootId) : [];
  const running = runsHere(ws.state.runs).length;
  const context: CommandContext = useMemo(
    () => ({
      place: conversation ? conversationPlace(conversation) : "room",
      inThread: Boolean(threadRootId),
      roomId: conversation?.id ?? null,
      decisions: approvals.length + permissions.length,
      running,
      canAttach: ws.capabilities.files ? true : "File storage isn't set up. Ask a workspace owner.",
      chatAgentName: chatAgent?.displayName ?? null,
      chatRuntime: chatAgent?.agent?.runtime ?? null,
      managesChatAgent: chatAgent ? ws.canManageAgent(chatAgent) : false,
    }),
    [conversation, threadRootId, approvals.length, permissions.length, running, ws, chatAgent],
  );

  const [outcome, setOutcome] = useState<CommandOutcome | null>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [selection, setSelection] = useState<{ name: string; index: number }>({ name: "", index: 0 });
  const [dismissed, setDismissed] = useState(false);
  const controlsRef = useRef<SlashControls | null>(null);
  const latest = useRef({ ws, context, commands, toast, todos });
  latest.current = { ws, context, commands, toast, todos };

  const env = useCallback((): CommandEnv => {
    const { ws: w } = latest.current;
    return {
      now: new Date(),
      members: Object.values(w.state.members)
        .filter((m) => !m.hidden && !m.removedAt)
        .map(memberRef),
      meId: w.me.id,
      dayFirst: dayBeforeMonth(),
      chatAgentId: conversation?.kind === "agent" ? (conversation.agentId ?? null) : null,
      privateRoom: Boolean(conversation?.kind === "room" && conversation.private),
    };
  }, [conversation]);

  const deps = useCallback(
    (controls: SlashControls): CommandDeps | null => {
      if (!conversation) return null;
      const { ws: w, context: c, toast: t, todos: td } = latest.current;
      const current = w.state.conversations.get(conversation.id) ?? conversation;
      const { server, token } = w.account;
      const workspaceId = w.api.workspaceId;
      return {
        api: w.api,
        commands: client,
        github: githubApi(server, token, workspaceId),
        feeds: feedsApi(server, token, workspaceId),
        agentTools: agentToolsApi(server, token, workspaceId),
        statusReporters: statusReportersApi(server, token, workspaceId),
        standIns: standInsApi(server, token, workspaceId),
        conversation: current,
        threadRootId,
        context: c,
        me: w.me,
        member: (id) => w.member(id),
        where: current.kind === "room" ? `#${current.name ?? ""}` : w.conversationTitle(current),
        messages: () => w.state.messages.get(current.id) ?? [],
        replies: (rootId) => w.state.replies[rootId] ?? [],
        findMessage: (id) => w.findMessage(id),
        activeRuns: () => runsHere(w.state.runs),
        approvals: () => approvalsHere(w.state.approvals, current.id, threadRootId),
        permissions: () => permissionsHere(w.state.permissions, w.state.runs, current.id, threadRootId),
        usableAgents: () =>
          w.agents.filter(
            (a) =>
              !a.hidden &&
              !a.agent?.job &&
              w.canUseAgent(a) &&
              (current.kind !== "dm" || current.memberIds.includes(a.id) || (current.agents ?? []).some((x) => x.memberId === a.id)),
          ),
        canUse: (m) => w.canUseAgent(m),
        canManage: (m) => w.canManageAgent(m),
        hasFeature: (feature) => hasFeature(w, feature),
        lastRead: () => lastReadBefore(current.id) ?? current.lastReadAt ?? null,
        upsertConversation: (record) => w.upsertConversation(record),
        upsertMember: (record) => w.upsertMember(record),
        toast: (message, opts) => t(message, opts),
        actions: controls.actions,
        reloadCatalog,
        openConversation: (id) => window.dispatchEvent(new CustomEvent("quorvane:open-conversation", { detail: id })),
        search: (query, roomId) => window.dispatchEvent(new CustomEvent("quorvane:open-search", { detail: { query, roomId } })),
        openSettings,
        openUrl: openExternal,
        dispatch: (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail })),
        customCommand: (id) => catalog.custom.find((c) => c.id === id),
        todos: td,
        onResume,
      };
    },
    [conversation, threadRootId, client, runsHere, reloadCatalog, catalog, onResume],
  );

  const show = useCallback((next: CommandOutcome, controls: SlashControls) => {
    if (next.kind === "done") {
      controls.clear();
      setOutcome(null);
    } else if (next.kind === "help") {
      controls.clear();
      setOutcome(next);
    } else setOutcome(next);
    controls.focus();
  }, []);

  const follow = useCallback(
    async (work: () => Promise<CommandOutcome>, controls: SlashControls) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      try {
        show(await work(), controls);
      } catch (failure) {
        show({ kind: "error", message: failure instanceof Error && failure.message ? failure.message : "That didn't work." }, controls);
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [show],
  );

  const run = useCallback(
    async (text: string, controls: SlashControls) => {
      const d = deps(controls);
      if (!d) return;
      setOutcome(null);
      await follow(() => runCommandLine(text, latest.current.commands, env(), d), controls);
    },
    [deps, env, follow],
  );

  // The result panel is a layer of its own: Escape closes it wherever the focus is, and only it.
  useEscapeLayer(outcome !== null, () => setOutcome(null));

  // An awaited one-off run: its result goes into the box or a panel.
  const awaited = outcome?.kind === "await" ? outcome : null;
  const awaitedRun = awaited ? ws.state.runs[awaited.runId] : undefined;
  useEffect(() => {
    if (!awaited || !awaitedRun) return;
    const controls = controlsRef.current;
    if (awaitedRun.status === "succeeded") {
      const result = awaitedRun.ephemeral?.result ?? "";
      if (awaited.mode === "insert") {
        controls?.setText(result);
        setOutcome(null);
      } else setOutcome({ kind: "result", title: awaited.done, text: result, insertable: awaited.insertable });
    } else if (["failed", "cancelled", "declined"].includes(awaitedRun.status)) {
      setOutcome({ kind: "error", message: awaitedRun.error || "It didn't finish." });
    }
  }, [awaited, awaitedRun]);

  const menuOf = useCallback(
    (text: string): { entries: RankedCommand[]; name: string } | null => {
      const typed = parseSlashInput(text);
      if (!typed || typed.args !== null) return null;
      const entries = rankCommands(latest.current.commands, typed.name, latest.current.context);
      return entries.length ? { entries, name: typed.name } : null;
    },
    [],
  );

  const pick = useCallback(
    (entry: RankedCommand, typedName: string, byEnter: boolean, controls: SlashControls) => {
      const { command, state } = entry;
      const exact = command.name === typedName || command.aliases.includes(typedName);
      if (byEnter && exact && state === true && command.args.every((a) => a.optional)) void run(`/${command.name}`, controls);
      else controls.setText(`/${command.name} `);
    },
    [run],
  );

  if (!conversation) return null;

  const menuShown = (text: string) => !dismissed && !outcome && menuOf(text);

  const slash: ComposerSlash = {
    classify: (text) => {
      const line = parseCommandLine(text);
      return line.kind === "command" ? { kind: "command" } : line.kind === "escaped" ? { kind: "escaped", text: line.text } : { kind: "text" };
    },
    run,
    onKey: (event, controls) => {
      const menu = menuShown(controls.text);
      if (menu) {
        const index = selection.name === menu.name ? Math.min(selection.index, menu.entries.length - 1) : 0;
        const count = menu.entries.length;
        switch (event.key) {
          case "ArrowDown":
            setSelection({ name: menu.name, index: (index + 1) % count });
            return true;
          case "ArrowUp":
            setSelection({ name: menu.name, index: (index - 1 + count) % count });
            return true;
          case "Enter":
          case "Tab":
            if (event.shiftKey) return false;
            pick(menu.entries[index]!, menu.name, event.key === "Enter", controls);
            return true;
          case "Escape":
            setDismissed(true);
            return true;
          default:
            return false;
        }
      }
      return false;
    },
    render: (controls) => {
      controlsRef.current = controls;
      const typed = parseSlashInput(controls.text);
      if (!typed && dismissed) queueMicrotask(() => setDismissed(false));
      const menu = menuShown(controls.text);
      const index = menu && selection.name === menu.name ? Math.min(selection.index, menu.entries.length - 1) : 0;
      let hint = null;
      if (typed && typed.args !== null && !outcome) {
        const command = findCommand(commands, typed.name);
        const state = command ? commandState(command, context) : false;
        if (command && state !== false) hint = <CommandHint command={command} state={state} />;
      }
      return (
        <>
          {outcome ? (
            <CommandResultPanel
              outcome={outcome}
              busy={busy}
              commands={commands}
              context={context}
              onConfirm={() => {
                if (outcome.kind === "preview" || outcome.kind === "confirm") void follow(outcome.confirm, controls);
              }}
              onChoose={(id) => {
                if (outcome.kind === "pick") void follow(() => outcome.choose(id), controls);
              }}
              onClose={() => {
                setOutcome(null);
                controls.focus();
              }}
              onSendAsText={() => {
                setOutcome(null);
                controls.sendAsText();
              }}
              onInsert={(name) => {
                setOutcome(null);
                controls.setText(`/${name} `);
              }}
              onCancelRun={() => {
                if (outcome.kind === "await") void ws.api.cancelRun(outcome.runId).catch(() => undefined);
                setOutcome(null);
              }}
              onInsertText={(text) => {
                setOutcome(null);
                controls.setText(text);
              }}
              onCopy={(text) => {
                void copyText(text).then((copied) => {
                  if (!copied) toast("Couldn't copy it", { tone: "danger" });
                });
              }}
            />
          ) : null}
          {menu ? (
            <SlashMenu entries={menu.entries} selected={index} query={menu.name} onPick={(entry) => pick(entry, menu.name, false, controls)} />
          ) : null}
          {hint}
        </>
      );
    },
  };
  return slash;
}
