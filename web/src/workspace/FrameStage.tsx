import { Suspense, lazy, type ReactNode } from "react";
import { landed } from "./landedAreas";
import type { SettingsTarget } from "./navigation";
import { LazyAppsPage } from "../apps/lazy";
import type { OpenAppTarget } from "../apps/requests";
import { hasFeature } from "../api/features";
import type { Workspace } from "../api/types";
import { NewAgentWizard } from "../agents/lazy";
import { LazyAgentChatView } from "../conversations/lazyViews";
import { ConversationView, type BringRequest } from "../conversations/ConversationView";
import { ActivityPage } from "../conversations/roomLazy";
import type { KnowledgeTarget } from "../knowledge/types";
import type { JumpTarget } from "../lib/shell";
import { Button, PartBoundary } from "../ui";
import { LazyAutomationsPage } from "../work/automations/lazy";
import type { AutomationFocus } from "../work/automations/useAutomations";
import { LazyProjectsPage, LazyTasksView, LazyTodosPage, LazyWorkPage } from "../work/lazy";
import { AREA_TITLES, AreaPlaceholder } from "./AreaPlaceholder";
import type { AreaPage, StageContent } from "./frameRules";
import "./workspace.css";

const FilesPage = lazy(() => import("../files/FilesPage").then((m) => ({ default: m.FilesPage })));
const KnowledgePage = lazy(() => import("../knowledge/KnowledgeView"));
const HuddlesPage = lazy(() => import("../huddles/HuddlesPage").then((m) => ({ default: m.HuddlesPage })));
const NeedsNewerServerPage = lazy(() => import("../updates/NeedsNewerServerPage").then((m) => ({ default: m.NeedsNewerServerPage })));

export interface FrameStageProps {
  content: StageContent;
  workspace: Workspace;
  compact: boolean;
  loadError: string | null;
  reload: () => Promise<unknown>;
  openSettings: (target: SettingsTarget) => void;
  openConversation: (id: string) => void;
  openTodo: (id?: string) => void;
  jump: (target: JumpTarget) => void;
  setPage: (page: AreaPage | null) => void;
  appTarget: OpenAppTarget | null;
  filesRoom: string | null;
  setFilesRoom: (roomId: string | null) => void;
  todoOpen: string | null;
  setTodoOpen: (id: string | null) => void;
  knowledgeTarget: KnowledgeTarget | null;
  automationFocus: AutomationFocus | null;
  setAutomationFocus: (focus: AutomationFocus | null) => void;
  composerKey: number;
  composerFocus: number;
  flash: string | null;
  thread: string | null;
  setThread: (rootId: string | null) => void;
  onBring: (request: BringRequest & { conversationId: string }) => void;
  setSearch: (search: { query: string; roomId: string | null }) => void;
  reveal: number;
}

/** The stage: the open conversation, or an area page. */
export function FrameStage({
  content,
  workspace,
  compact,
  loadError,
  reload,
  openSettings,
  openConversation,
  openTodo,
  jump,
  setPage,
  appTarget,
  filesRoom,
  setFilesRoom,
  todoOpen,
  setTodoOpen,
  knowledgeTarget,
  automationFocus,
  setAutomationFocus,
  composerKey,
  composerFocus,
  flash,
  thread,
  setThread,
  onBring,
  setSearch,
  reveal,
}: FrameStageProps): ReactNode {
  // A page that can't be drawn leaves the sidebar working, and this goes back to the conversation.
  const back = { label: "Go back", onClick: () => setPage(null) };
  switch (content.kind) {
    case "needs-newer":
      return (
        <PartBoundary what="the page asking for a newer server" at={`needs-newer:${content.feature}`} place="page" back={back}>
          <Suspense fallback={null}>
            <NeedsNewerServerPage feature={content.feature} icon={content.icon} />
          </Suspense>
        </PartBoundary>
      );
    case "page":
      return (
        <PartBoundary
          what={`the ${AREA_TITLES[content.page]} page`}
          at={content.page === "apps" ? `apps:${appTarget?.appId ?? ""}` : content.page}
          place="page" label={AREA_TITLES[content.page]} back={back}>
          {content.page === "inbox" ? (
            <Suspense fallback={<AreaPlaceholder page="inbox" />}>
              <ActivityPage compact={compact} onJump={jump} onOpenTodo={openTodo} />
            </Suspense>
          ) : content.page === "apps" ? (
            <Suspense fallback={<AreaPlaceholder page="apps" />}>
              <LazyAppsPage target={appTarget} compact={compact} />
            </Suspense>
          ) : content.page === "newAgent" && landed("newAgentWizard") ? (
            <Suspense fallback={<AreaPlaceholder page="newAgent" />}>
              <NewAgentWizard
                onNavigate={(target) => {
                  setPage(null);
                  openSettings(target);
                }}
                onCancel={() => setPage(null)}
                onOpenConversation={openConversation}
              />
            </Suspense>
          ) : content.page === "files" ? (
            <Suspense fallback={<AreaPlaceholder page="files" />}>
              <FilesPage compact={compact} onJump={jump} openSettings={openSettings} roomId={filesRoom} onScope={setFilesRoom} onBack={openConversation} />
            </Suspense>
          ) : content.page === "todos" ? (
            <Suspense fallback={<AreaPlaceholder page="todos" />}>
              <LazyTodosPage openId={todoOpen} onOpen={setTodoOpen} compact={compact} />
            </Suspense>
          ) : content.page === "work" && hasFeature(workspace, "work-one") ? (
            <Suspense fallback={<AreaPlaceholder page="work" />}>
              <LazyTasksView openId={todoOpen} onOpen={setTodoOpen} onOpenConversation={openConversation} compact={compact} />
            </Suspense>
          ) : content.page === "work" ? (
            <Suspense fallback={<AreaPlaceholder page="work" />}>
              <LazyWorkPage compact={compact} />
            </Suspense>
          ) : content.page === "projects" ? (
            <Suspense fallback={<AreaPlaceholder page="projects" />}>
              <LazyProjectsPage compact={compact} />
            </Suspense>
          ) : content.page === "huddles" ? (
            <Suspense fallback={<AreaPlaceholder page="huddles" />}>
              <HuddlesPage />
            </Suspense>
          ) : content.page === "knowledge" ? (
            <Suspense fallback={<AreaPlaceholder page="knowledge" />}>
              <KnowledgePage target={knowledgeTarget} openSettings={openSettings} />
            </Suspense>
          ) : content.page === "automations" ? (
            <Suspense fallback={<AreaPlaceholder page="automations" />}>
              <LazyAutomationsPage compact={compact} focus={automationFocus} onFocused={() => setAutomationFocus(null)} />
            </Suspense>
          ) : (
            <AreaPlaceholder page={content.page} />
          )}
        </PartBoundary>
      );
    case "agent-chat":
      return (
        <Suspense fallback={<div className="qv-stage__none">Loading…</div>}>
          <LazyAgentChatView
            key={content.conversation.id}
            conversation={content.conversation}
            compact={compact}
            composerKey={composerKey}
            composerFocus={composerFocus}
            flashId={flash}
            openSettings={openSettings}
            onOpen={openConversation}
          />
        </Suspense>
      );
    case "conversation":
      return (
        <ConversationView
          conversation={content.conversation}
          compact={compact}
          composerKey={composerKey}
          composerFocus={composerFocus}
          flashId={flash}
          openSettings={openSettings}
          onOpenThread={(rootId) => setThread(rootId)}
          openThreadId={thread}
          onBring={(request) => onBring({ ...request, conversationId: content.conversation.id })}
          onSearchRoom={() => setSearch({ query: "", roomId: content.conversation.id })}
          onJump={() => undefined}
          revealKey={reveal}
        />
      );
    case "none":
      return content.ready ? (
        <div className="qv-stage__none">Create a room, or browse the public ones, to start.</div>
      ) : loadError ? (
        <div className="qv-stage__none qv-stage__none--error" role="alert">
          <p>{loadError}</p>
          <Button variant="secondary" icon="refresh-cw" onClick={() => reload().catch(() => undefined)}>
            Try again
          </Button>
        </div>
      ) : (
        <div className="qv-stage__none">Loading…</div>
      );
  }
}
