/* Where call pieces sit in the rest of the window; their views load as their own chunk. */
import { lazy, Suspense, useMemo, type ReactNode } from "react";
import type { Conversation, Member, Message } from "../api/types";
import { MessageServicesContext, useMessageServices } from "../conversations/host";
import { Icon } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useVoiceOptional } from "./context";
import "./voice.css";

const views = () => import("./CallViews");
const LazyBar = lazy(() => views().then((m) => ({ default: m.CallBar })));
const LazyDock = lazy(() => views().then((m) => ({ default: m.CallDock })));
const LazyCard = lazy(() => views().then((m) => ({ default: m.VoiceCallCard })));
const LazyNote = lazy(() => views().then((m) => ({ default: m.AskedOnCallNote })));

const voiceCallCard = (message: Message) => (
  <Suspense fallback={null}>
    <LazyCard message={message} />
  </Suspense>
);

const askedOnCall = (message: Message) =>
  (message as { voice?: unknown }).voice ? (
    <Suspense fallback={null}>
      <LazyNote message={message} />
    </Suspense>
  ) : null;

/** Gives message rows the call card and the asked-on-a-call note, keeping the parts given further out. */
export function VoiceMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => ({ ...outer, parts: { voiceCallCard, voiceClip: askedOnCall, ...outer.parts } }), [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}

/** The floating dock, while a call runs and no call bar is on screen. */
export function CallDockSlot({ onOpen }: { onOpen: (roomId: string) => void }) {
  const voice = useVoiceOptional();
  const view = voice?.view;
  if (!voice || !view || voice.surfaces > 0 || view.phase === "ended" || view.phase === "failed") return null;
  return (
    <Suspense fallback={null}>
      <LazyDock onOpen={onOpen} />
    </Suspense>
  );
}

/** The call bar in a chat while the call with that chat runs (or has just ended). */
export function CallBarSlot({ roomId, compact }: { roomId?: string; compact?: boolean }) {
  const voice = useVoiceOptional();
  const view = voice?.view;
  if (!view || (roomId !== undefined && view.roomId !== roomId)) return null;
  return (
    <Suspense fallback={null}>
      <LazyBar compact={compact} />
    </Suspense>
  );
}

/** "Call <agent>" in an agent chat's header, while calls are on and the agent can be used. */
export function CallButtonSlot({ chat, agent, hidden, offline }: { chat: Conversation; agent: Member | undefined; hidden: boolean; offline: boolean }) {
  const voice = useVoiceOptional();
  const ws = useWorkspace();
  if (!voice?.status?.enabled || !ws.capabilities.voice || !agent || hidden || !ws.canUseAgent(agent) || agent.agent?.job) return null;
  const view = voice.view;
  const onThis = Boolean(view && view.roomId === chat.id && view.phase !== "ended" && view.phase !== "failed");
  const label = onThis ? `On a call with ${agent.displayName}` : `Call ${agent.displayName}`;
  return (
    <button
      type="button"
      className={`qv-iconbtn vc-callbtn${onThis ? " vc-callbtn--on" : ""}`}
      aria-label={label}
      title={label}
      disabled={offline || onThis}
      onClick={() => voice.callAgent(chat.id, agent.id, agent.displayName)}
    >
      <Icon name="phone" size={16} />
    </button>
  );
}
