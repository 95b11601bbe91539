/* The one call with an agent at a time, for the whole main window. */
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import type { Run } from "../api/types";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { VoiceContext, leaveHuddleForCall, type VoiceValue } from "./context";
import type { AgentSetupHandle, VoiceCallSession, VoiceCallView } from "./session";
import { voiceApi, type VoiceCall, type VoiceStatus } from "./voiceApi";

const NO_VIEW = () => null;
const NO_SUBSCRIBE = () => () => {};

/** Stand-ins for the provider link (the demo server's provider stand-in, and tests). */

export function VoiceCallProvider({ children }: { children: ReactNode }) {
  const ws = useWorkspace();
  const toast = useToast();
  const voiceOn = Boolean(ws.capabilities.voice);
  const api = useMemo(
    () => voiceApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.api.workspaceId }),
    [ws.account.server, ws.account.token, ws.api.workspaceId],
  );
  const [status, setStatus] = useState<VoiceStatus | null>(null);
  const [session, setSession] = useState<VoiceCallSession | null>(null);
  const [surfaces, setSurfaces] = useState(0);
  const sessionRef = useRef<VoiceCallSession | null>(null);
  sessionRef.current = session;

  const refreshStatus = useCallback(() => {
    if (!voiceOn) {
      setStatus(null);
      return;
    }
    api.status().then(setStatus, () => setStatus(null));
  }, [api, voiceOn]);
  useEffect(refreshStatus, [refreshStatus]);

  const view = useSyncExternalStore(session?.subscribe ?? NO_SUBSCRIBE, session?.snapshot ?? NO_VIEW) as VoiceCallView | null;

  const me = ws.me;
  const statusRef = useRef(status);
  statusRef.current = status;

  const begin = useCallback(
    async (make: (Session: typeof VoiceCallSession) => VoiceCallSession) => {
      const current = sessionRef.current;
      if (current?.open) await current.hangUp();
      if (leaveHuddleForCall()) toast("You left the huddle to start the call.");
      const { VoiceCallSession: Session } = await import("./session");
      const next = make(Session);
      sessionRef.current = next;
      setSession(next);
      await next.start();
      const done = next.snapshot();
      if (done.phase === "failed" && done.error) toast(done.error, { tone: "danger" });
      refreshStatus();
    },
    [toast, refreshStatus],
  );

  const callAgent = useCallback(
    (roomId: string, agentId: string, agentName: string) =>
      void begin(
        (Session) =>
          new Session({
            api,
            purpose: "chat",
            roomId,
            agentId,
            agentName,
            callerName: me.displayName,
            maxCallMinutes: statusRef.current?.maxCallMinutes ?? 15,
          }),
      ),
    [api, begin, me.displayName],
  );

  const startSetup = useCallback(
    (getSetupHandle: () => AgentSetupHandle | null) =>
      void begin(
        (Session) =>
          new Session({
            api,
            purpose: "setup",
            roomId: null,
            agentId: null,
            agentName: "Guide",
            callerName: me.displayName,
            maxCallMinutes: statusRef.current?.maxCallMinutes ?? 15,
            setup: getSetupHandle,
          }),
      ),
    [api, begin, me.displayName],
  );

  // The card message keeps the call's record current through message events.
  const card = view?.roomId && view.cardMessageId ? (ws.state.messages.get(view.roomId) ?? []).find((m) => m.id === view.cardMessageId) : undefined;
  const record = (card as { voiceCall?: VoiceCall } | undefined)?.voiceCall;
  useEffect(() => {
    if (record) sessionRef.current?.onCall(record);
  }, [record]);

  // Permissions the agent's runs wait on, for work handed over on this call.
  const live = view?.phase === "live";
  const runs = ws.state.runs;
  const actions = view?.actions;
  useEffect(() => {
    if (!live || !actions?.length) return;
    const triggers = new Set(actions.map((a) => a.messageId).filter(Boolean));
    for (const run of Object.values(runs) as Run[]) {
      if (!run.triggerMessageId || !triggers.has(run.triggerMessageId) || run.status !== "running") continue;
      const permissions = Array.isArray(run.permissions) ? (run.permissions as { id: string; summary?: string; deciderIds?: string[] }[]) : [];
      for (const p of permissions) sessionRef.current?.onPermission(p, (p.deciderIds ?? []).includes(me.id));
    }
  }, [live, actions, runs, me.id]);

  // Losing the capability mid-call hangs up.
  useEffect(() => {
    if (!voiceOn && sessionRef.current?.open) void sessionRef.current.hangUp("hung_up");
  }, [voiceOn]);

  // Leaving the page, or the provider going away for good, hangs up. The hang-up waits a tick so a
  // development re-run of effects (unmount then mount at once) doesn't end a live call.
  useEffect(() => {
    const onUnload = () => void sessionRef.current?.hangUp("hung_up");
    window.addEventListener("beforeunload", onUnload);
    let gone = false;
    mounted.current = true;
    return () => {
      gone = true;
      mounted.current = false;
      window.removeEventListener("beforeunload", onUnload);
      queueMicrotask(() => {
        if (gone && !mounted.current) void sessionRef.current?.hangUp("hung_up");
      });
    };
  }, []);
  const mounted = useRef(false);

  const useSurface = useCallback(() => {
    // A hook the call bar calls while mounted; it counts the surfaces on screen.
    // eslint-disable-next-line react-hooks/rules-of-hooks -- a hook handed out through the context; the call bar calls it at its top
    useEffect(() => {
      setSurfaces((n) => n + 1);
      return () => setSurfaces((n) => n - 1);
    }, []);
  }, []);

  const value = useMemo<VoiceValue>(
    () => ({
      status,
      view,
      session,
      callAgent,
      startSetup,
      hangUp: () => void sessionRef.current?.hangUp("hung_up"),
      dismiss: () => {
        if (sessionRef.current && !sessionRef.current.open) setSession(null);
      },
      setMuted: (muted: boolean) => sessionRef.current?.setMuted(muted),
      useSurface,
      surfaces,
      refreshStatus,
    }),
    [status, view, session, callAgent, startSetup, useSurface, surfaces, refreshStatus],
  );

  return <VoiceContext.Provider value={value}>{children}</VoiceContext.Provider>;
}
