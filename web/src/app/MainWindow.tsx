import { Suspense, lazy, useCallback, useEffect, useState } from "react";
import {
  OPEN_CONVERSATION_EVENT,
  OPEN_KNOWLEDGE_EVENT,
  conversationIdOf,
  useOpenSettings,
  type OpenRequest,
  type SettingsTarget,
} from "../workspace/navigation";
import { landed } from "../workspace/landedAreas";
import { useTrayFeed } from "../tray/useTrayFeed";
import { LoadingShell } from "./LoadingShell";
import { workspaceFrameCode } from "./frameLoader";
import { useLoaded } from "./useLoaded";
import { HuddleContextHost } from "../huddles/HuddleContextHost";
import { ClipMessageParts } from "../clips/slots";
import { VoiceCallProvider } from "../voice/VoiceCallProvider";
import { CallDockSlot, VoiceMessageParts } from "../voice/slots";
import { ProfileCardProvider } from "../profile/ProfileCardProvider";
import { MessageActionFormHost } from "../blocks/MessageActionFormHost";
import { hasBody } from "../workspace/builtSections";
import { useWorkspace } from "../workspace/context";
import { useToast } from "../ui";
import { errorText } from "../api/errors";
import "../workspace/workspace.css";

/*
 * Every area's views load when first opened: `lazy(() => import(...))` here (or where the area
 * mounts), never a static import, so the first screen carries none of their code. The workspace
 * frame (sidebar, conversations, composer) is the first of them; it is drawn as soon as its code
 * is in, without a suspense fallback (see `useLoaded`).
 */

// Settings load the first time they open, so the first screen carries none of their code.
const SettingsPage = lazy(() => import("../settings/SettingsPage").then((m) => ({ default: m.SettingsPage })));

export interface MainWindowProps {
  /** Starts adding another server (the workspace menu's "Add another server"). */
  onAddServer: () => void;
}

/**
 * The open workspace's window. It owns the two requests every area sends it: open Settings at a
 * target, and open a conversation. The sidebar, Settings and the floating hosts of the areas
 * mount here as those areas join the app.
 */
export function MainWindow({ onAddServer }: MainWindowProps) {
  const [settings, setSettings] = useState<SettingsTarget | null>(null);
  const [openRequest, setOpenRequest] = useState<OpenRequest | null>(null);
  const Sidebar = useLoaded(workspaceFrameCode);

  useOpenSettings(setSettings);
  useTrayFeed(setSettings, (id) => setOpenRequest({ id, at: Date.now() }));

  useEffect(() => {
    const onKnowledge = () => setSettings(null);
    const onConversation = (event: Event) => {
      const id = conversationIdOf((event as CustomEvent).detail);
      if (!id) return;
      setSettings(null);
      setOpenRequest({ id, at: Date.now() });
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "," || !(event.ctrlKey || event.metaKey) || !landed("settings")) return;
      event.preventDefault();
      setSettings((now) => now ?? { tab: "profile" });
    };
    window.addEventListener(OPEN_KNOWLEDGE_EVENT, onKnowledge);
    window.addEventListener(OPEN_CONVERSATION_EVENT, onConversation);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener(OPEN_KNOWLEDGE_EVENT, onKnowledge);
      window.removeEventListener(OPEN_CONVERSATION_EVENT, onConversation);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  const openConversation = (id: string) => {
    setSettings(null);
    setOpenRequest({ id, at: Date.now() });
  };

  // What a profile card's buttons ask for.
  const ws = useWorkspace();
  const toast = useToast();
  const messageMember = useCallback(
    (memberId: string) => {
      ws.api.openDm([memberId]).then(
        (dm) => {
          ws.upsertConversation(dm);
          openConversation(dm.id);
        },
        (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
      );
    },
    [ws, toast],
  );
  const openAgent = useCallback(
    (agentId: string) => {
      if (hasBody("agents")) {
        setSettings({ tab: "agents", agentId });
        return;
      }
      const chat = ws.agentChat(agentId);
      if (chat) openConversation(chat.id);
    },
    [ws],
  );
  const editProfile = useCallback(() => setSettings({ tab: "profile" }), []);

  return (
    <VoiceCallProvider>
    <HuddleContextHost onOpen={openConversation}>
      <ClipMessageParts>
      <VoiceMessageParts>
      <ProfileCardProvider onMessage={messageMember} onOpenAgent={openAgent} onEditProfile={editProfile}>
        <div
          className="qv-main"
          data-settings={settings ? settings.tab : undefined}
          data-open-conversation={openRequest ? openRequest.id : undefined}
        >
          {settings ? (
            <Suspense fallback={<div className="qv-stage__none">Loading…</div>}>
              <SettingsPage
                target={settings}
                onNavigate={setSettings}
                onBack={() => setSettings(null)}
                onAddServer={onAddServer}
                onOpenConversation={openConversation}
              />
            </Suspense>
          ) : Sidebar ? (
            <Sidebar openSettings={setSettings} onAddServer={onAddServer} openRequest={openRequest} />
          ) : (
            <LoadingShell label="Opening your workspace…" />
          )}
        </div>
        <CallDockSlot onOpen={openConversation} />
        <MessageActionFormHost />
      </ProfileCardProvider>
      </VoiceMessageParts>
      </ClipMessageParts>
    </HuddleContextHost>
    </VoiceCallProvider>
  );
}
