import { useEffect, useState } from "react";
import {
  OPEN_CONVERSATION_EVENT,
  OPEN_KNOWLEDGE_EVENT,
  conversationIdOf,
  useOpenSettings,
  type OpenRequest,
  type SettingsTarget,
} from "./navigation";
import { Sidebar } from "../workspace/WorkspaceFrame";
import { useTrayFeed } from "../tray/useTrayFeed";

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
      if (event.key !== "," || !(event.ctrlKey || event.metaKey)) return;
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

  return (
    <div
      className="qv-main"
      data-settings={settings ? settings.tab : undefined}
      data-open-conversation={openRequest ? openRequest.id : undefined}
    >
      <Sidebar openSettings={setSettings} onAddServer={onAddServer} openRequest={openRequest} />
    </div>
  );
}
