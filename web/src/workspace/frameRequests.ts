import { useEffect, type RefObject } from "react";
import { landed } from "../app/landedAreas";
import { conversationIdOf, type OpenRequest } from "../app/navigation";
import { readOpenAppTarget, type OpenAppTarget } from "../apps/requests";
import { takeKnowledgeRequest } from "../knowledge/open";
import type { KnowledgeTarget } from "../knowledge/types";
import type { JumpTarget } from "../lib/shell";
import { readFocus, type AutomationFocus } from "../work/automations/useAutomations";
import type { WorkspaceValue } from "./context";
import type { AreaPage } from "./frameRules";
import { findConversation } from "./rules";

/*
 * What the frame is asked to open: by the main window, by other areas through the window's events,
 * and by room references in rendered messages.
 */

export interface FrameRequestSetters {
  setRoom: (id: string) => void;
  setPage: (page: AreaPage | null) => void;
  setReveal: (update: (n: number) => number) => void;
  setThread: (rootId: string | null) => void;
  setSearch: (search: { query: string; roomId: string | null }) => void;
  setAppPanel: (update: OpenAppTarget | null | ((now: OpenAppTarget | null) => OpenAppTarget | null)) => void;
  setAppTarget: (target: OpenAppTarget | null) => void;
  setFilesRoom: (roomId: string | null) => void;
  setKnowledgeTarget: (target: KnowledgeTarget | null) => void;
  setAutomationFocus: (focus: AutomationFocus | null) => void;
  setRoomsDialog: (dialog: "browse") => void;
}

export function useFrameRequests({
  openRequest,
  jump,
  openConversation,
  openPage,
  live,
  setters,
}: {
  openRequest?: OpenRequest | null;
  jump: (target: JumpTarget) => void;
  openConversation: (id: string) => void;
  openPage: (page: AreaPage) => void;
  /** The workspace as it is now. */
  live: RefObject<{ ws: WorkspaceValue }>;
  /** The frame's state setters (stable). */
  setters: FrameRequestSetters;
}): void {
  const { setRoom, setPage, setReveal, setThread, setSearch, setAppPanel, setAppTarget, setFilesRoom, setKnowledgeTarget, setAutomationFocus, setRoomsDialog } = setters;
  useEffect(() => {
    if (!openRequest) return;
    if (openRequest.threadId) {
      setRoom(openRequest.id);
      setPage(null);
      setReveal((n) => n + 1);
      setThread(openRequest.threadId);
    } else {
      openConversation(openRequest.id);
    }
  }, [openRequest, openConversation, setPage, setReveal, setRoom, setThread]);

  useEffect(() => {
    const onJump = (event: Event) => {
      const detail = (event as CustomEvent<JumpTarget>).detail;
      if (detail && typeof detail.roomId === "string" && typeof detail.messageId === "string" && detail.roomId && detail.messageId) jump(detail);
    };
    const onOpen = (event: Event) => {
      const id = conversationIdOf((event as CustomEvent).detail);
      if (id) openConversation(id);
    };
    const onSearch = (event: Event) => {
      const detail = ((event as CustomEvent).detail ?? {}) as { query?: unknown; roomId?: unknown };
      setSearch({ query: typeof detail.query === "string" ? detail.query : "", roomId: typeof detail.roomId === "string" ? detail.roomId : null });
    };
    const pageOn = (name: AreaPage) => () => openPage(name);
    const onOpenApp = (event: Event) => {
      const target = readOpenAppTarget((event as CustomEvent).detail);
      if (!target) return;
      if (target.panel) {
        setThread(null);
        setPage(null);
        setAppPanel(target);
        return;
      }
      setAppTarget(target.appId ? target : null);
      setAppPanel((now) => (now && now.appId === target.appId ? null : now));
      openPage("apps");
    };
    const handlers: [string, (event: Event) => void][] = [
      ["quorvane:jump", onJump],
      ["quorvane:open-conversation", onOpen],
      ["quorvane:open-search", onSearch],
      [
        "quorvane:open-files",
        (event: Event) => {
          const roomId = ((event as CustomEvent<{ roomId?: unknown } | null>).detail ?? {}).roomId;
          openPage("files");
          setFilesRoom(typeof roomId === "string" ? roomId : null);
        },
      ],
      [
        "quorvane:open-knowledge",
        () => {
          setKnowledgeTarget(takeKnowledgeRequest());
          openPage("knowledge");
        },
      ],
      [
        "quorvane:open-automations",
        (event: Event) => {
          setAutomationFocus(readFocus((event as CustomEvent).detail));
          openPage("automations");
        },
      ],
      ["quorvane:new-agent", pageOn("newAgent")],
      ["quorvane:open-app", onOpenApp],
    ];
    for (const [name, handler] of handlers) window.addEventListener(name, handler);
    return () => {
      for (const [name, handler] of handlers) window.removeEventListener(name, handler);
    };
  }, [jump, openConversation, openPage, setAppPanel, setAppTarget, setAutomationFocus, setFilesRoom, setKnowledgeTarget, setPage, setSearch, setThread]);

  // Room references in rendered messages.
  useEffect(() => {
    const act = (event: Event) => {
      const target = event.target instanceof Element ? event.target : null;
      const element = target?.closest<HTMLElement>("[data-room-id]");
      if (!element || target?.closest('input, textarea, [contenteditable="true"], [contenteditable=""]')) return;
      const id = element.getAttribute("data-room-id");
      if (!id) return;
      event.preventDefault();
      if (findConversation(live.current.ws.state, id)) openConversation(id);
      else if (landed("roomDialogs")) setRoomsDialog("browse");
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Enter") act(event);
    };
    document.addEventListener("click", act);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("click", act);
      document.removeEventListener("keydown", onKey);
    };
  }, [openConversation, live, setRoomsDialog]);
}
