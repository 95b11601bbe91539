import { Suspense } from "react";
import { LazyAppPanel } from "../apps/lazy";
import type { OpenAppTarget } from "../apps/requests";
import { hasFeature } from "../api/features";
import { useEventInspectorPane } from "../blocks/inspectorHost";
import type { BringRequest } from "../conversations/ConversationView";
import { ThreadPane } from "../conversations/ThreadPane";
import type { JumpTarget } from "../lib/shell";
import { LazyTaskPane, LazyTodoPane } from "../work/lazy";
import { PartBoundary } from "../ui";
import type { WorkspaceValue } from "./context";
import type { AreaPage } from "./frameRules";

/** The side panes beside the stage (a thread, the event inspector, a to-do or task, an app's panel): at most one shows. */
export function useFramePanes({
  ws,
  room,
  thread,
  setThread,
  page,
  overlay,
  flash,
  closeThread,
  setBring,
  todoOpen,
  setTodoOpen,
  appPanel,
  setAppPanel,
  jump,
  openConversation,
}: {
  ws: WorkspaceValue;
  room: string | null;
  thread: string | null;
  setThread: (rootId: string | null) => void;
  page: AreaPage | null;
  overlay: boolean;
  flash: string | null;
  closeThread: () => void;
  setBring: (bring: BringRequest & { conversationId: string }) => void;
  todoOpen: string | null;
  setTodoOpen: (id: string | null) => void;
  appPanel: OpenAppTarget | null;
  setAppPanel: (target: OpenAppTarget | null) => void;
  jump: (target: JumpTarget) => void;
  openConversation: (id: string) => void;
}) {
  const { state } = ws;
  // A pane that can't be drawn closes as it would have; the stage and the sidebar carry on.
  const threadPane =
    thread && !page ? (
      <PartBoundary what="the thread pane" at={thread} place="pane" label="Thread" overlay={overlay} back={{ label: "Close", onClick: closeThread }}>
        <ThreadPane
          key={thread}
          rootId={thread}
          overlay={overlay}
          flashId={flash}
          onClose={closeThread}
          onBring={(r) => {
            const root = ws.findMessage(thread);
            if (root) setBring({ ...r, conversationId: root.roomId });
          }}
        />
      </PartBoundary>
    ) : null;
  const inspectorPane = useEventInspectorPane({ room, thread, page, overlay, closeThread: () => setThread(null) });
  const closeTodo = () => setTodoOpen(null);
  const TodoOrTaskPane = hasFeature(state.workspace, "work-one") ? LazyTaskPane : LazyTodoPane;
  const todoPane =
    !threadPane && (page === "todos" || page === "work") && todoOpen ? (
      <PartBoundary what="the to-do pane" at={todoOpen} place="pane" label="To-do" overlay={overlay} back={{ label: "Close", onClick: closeTodo }}>
        <Suspense fallback={null}>
          <TodoOrTaskPane
            key={todoOpen}
            id={todoOpen}
            overlay={overlay}
            onClose={closeTodo}
            onOpenTodo={setTodoOpen}
            onJump={jump}
            onOpenConversation={openConversation}
          />
        </Suspense>
      </PartBoundary>
    ) : null;
  const closeAppPanel = () => setAppPanel(null);
  const appPane =
    !threadPane && !todoPane && !inspectorPane && appPanel ? (
      <PartBoundary what="an app's panel" at={appPanel.appId ?? ""} place="pane" label="App" overlay={overlay} back={{ label: "Close", onClick: closeAppPanel }}>
        <Suspense fallback={null}>
          <LazyAppPanel key={appPanel.appId} target={appPanel} overlay={overlay} onClose={closeAppPanel} />
        </Suspense>
      </PartBoundary>
    ) : null;
  return { threadPane, inspectorPane, todoPane, appPane, closeTodo, closeAppPanel };
}
