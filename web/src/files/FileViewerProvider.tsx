/* Owns the file viewer for the main window and follows file events. */
import { createContext, lazy, Suspense, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ApiError } from "../api/request";
import { hasFeature } from "../api/features";
import { shareFilesToComposer, type SharedFile } from "../composer/attachments";
import { OPEN_CONVERSATION_EVENT } from "../workspace/navigation";
import { describeFileAccess, maySharePublicly } from "./access";
import { ComposerServicesContext, useComposerServices, type FilePicker } from "../composer/services";
import { onWorkspaceEvent } from "../api/events";
import { errorText } from "../api/errors";
import type { Attachment, Message } from "../api/types";
import { formatWhenToday } from "../lib/format";
import { withoutDirectionControls } from "../lib/outside";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { filesApi, type FileRecord } from "./filesApi";
import type { FileSource, ViewerItem } from "./FileViewer";

const FileViewer = lazy(() => import("./FileViewer").then((m) => ({ default: m.FileViewer })));
const AttachFileDialog = lazy(() => import("./AttachFileDialog").then((m) => ({ default: m.AttachFileDialog })));
const SharePicker = lazy(() => import("./SharePicker").then((m) => ({ default: m.SharePicker })));
const FilePanel = lazy(() => import("./FilePanel").then((m) => ({ default: m.FilePanel })));

export interface FileViewerValue {
  open: (sources: FileSource[], fileId: string, discuss?: boolean) => void;
  openMessage: (message: Message, files: Attachment[], file: Attachment) => void;
  shareIn: (files: FileRecord[]) => void;
}

const FileViewerContext = createContext<FileViewerValue | null>(null);

export function useFileViewer(): FileViewerValue | null {
  return useContext(FileViewerContext);
}

interface ViewerState {
  sources: FileSource[];
  index: number;
  discuss?: boolean;
}

/** The sources left after one file goes, and where the viewer stands then; null when none is left. */
export function withoutFile(state: ViewerState, fileId: string): ViewerState | null {
  const at = state.sources.findIndex((s) => s.file.id === fileId);
  if (at < 0) return state;
  const sources = state.sources.filter((_, i) => i !== at);
  if (sources.length === 0) return null;
  const index = at < state.index ? state.index - 1 : Math.min(state.index, sources.length - 1);
  return { ...state, sources, index };
}

function attachmentRecord(message: Message, item: Attachment): FileRecord {
  return { ...item, roomId: message.roomId, messageId: message.id, threadRootId: message.parentId, uploadedBy: message.authorMemberId, createdAt: message.createdAt };
}

export function FileViewerProvider({ onJump, children }: { onJump?: (target: { roomId: string; messageId: string; parentId: string | null }) => void; children: ReactNode }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [state, setState] = useState<ViewerState | null>(null);
  const [sharing, setSharing] = useState<FileRecord[] | null>(null);
  const [attach, setAttach] = useState<{ max: number; resolve: (result: { uploads: File[]; files: SharedFile[] } | null) => void } | null>(null);
  const api = useMemo(() => filesApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.state.workspace.id }), [ws.account.server, ws.account.token, ws.state.workspace.id]);
  const live = useRef(state);
  live.current = state;

  const open = useCallback((sources: FileSource[], fileId: string, discuss = false) => {
    if (sources.length === 0) return;
    const index = Math.max(0, sources.findIndex((s) => s.file.id === fileId));
    const shown = sources.map((s) => ({ ...s, file: { ...s.file, name: withoutDirectionControls(String(s.file.name ?? "")) } }));
    setState({ sources: shown, index, discuss });
  }, []);

  const openMessage = useCallback(
    (message: Message, files: Attachment[], file: Attachment) => {
      open(
        files.map((item) => ({ file: attachmentRecord(message, item), roomId: message.roomId, messageId: message.id, parentId: message.parentId })),
        file.id,
      );
    },
    [open],
  );

  // Someone named the viewer in a file's discussion: the toast opens the file with its discussion beside it.
  const mentioned = useRef({ ws, toast, api, open });
  mentioned.current = { ws, toast, api, open };
  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        if (event.type !== "file.mentioned" || typeof event.fileId !== "string") return;
        const { ws: now, toast: say, api: files, open: show } = mentioned.current;
        const fileId = event.fileId;
        const fileName = (typeof event.fileName === "string" && withoutDirectionControls(event.fileName)) || "a file";
        const by = typeof event.byId === "string" ? now.displayName(event.byId) : "Someone";
        say(`${by} mentioned you on ${fileName}`, {
          action: "Open",
          onAction: () => {
            files.info(fileId).then(
              ({ file }) => show([{ file, roomId: file.roomId ?? null, messageId: file.messageId ?? null, parentId: file.threadRootId ?? null }], file.id, true),
              (failure: unknown) => say(errorText(failure), { tone: "danger" }),
            );
          },
        });
      }),
    [],
  );

  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        const now = live.current;
        const fileId = typeof event.fileId === "string" ? event.fileId : null;
        if (!now || !fileId || !now.sources.some((s) => s.file.id === fileId)) return;
        if (event.type === "file.removed") setState((current) => (current ? withoutFile(current, fileId) : current));
        else if (event.type === "file.changed") {
          api
            .info(fileId)
            .then(({ file }) =>
              setState((current) => current && { ...current, sources: current.sources.map((s) => (s.file.id === fileId ? { ...s, file: { ...s.file, ...file } } : s)) }),
            )
            .catch(() => undefined);
        }
      }),
    [api],
  );

  const refresh = useCallback(
    async (fileId: string) => {
      try {
        return (await api.info(fileId)).file.url;
      } catch (failure) {
        if (failure instanceof ApiError && failure.status === 404) return null;
        throw failure;
      }
    },
    [api],
  );
  const onViewed = useCallback((fileId: string) => void api.view(fileId).catch(() => undefined), [api]);

  const shares = hasFeature(ws.state.workspace, "files-share");
  const describe = useCallback(
    (source: FileSource): ViewerItem => {
      const by = source.file.uploadedBy;
      const conversation = source.roomId ? ws.state.conversations.get(source.roomId) : undefined;
      return {
        sharedBy: by ? (by === ws.me.id ? "you" : ws.displayName(by)) : undefined,
        sharedAt: source.file.createdAt ? formatWhenToday(source.file.createdAt) : undefined,
        where: source.roomId
          ? describeFileAccess({
              conversation,
              createdAt: source.file.createdAt,
              me: ws.me,
              member: ws.member,
              workspaceName: ws.state.workspace.name,
              workspaceAgents: ws.agents,
              workspacePeople: ws.people,
            }).where
          : undefined,
        onShow:
          source.messageId && source.roomId && onJump
            ? () => {
                setState(null);
                onJump({ roomId: source.roomId!, messageId: source.messageId!, parentId: source.parentId });
              }
            : undefined,
        onShareIn: source.messageId && maySharePublicly(source.file, ws) ? () => setSharing([source.file]) : undefined,
        panel:
          source.messageId && shares ? (
            <Suspense fallback={null}>
              <FilePanel file={source.file} roomId={source.roomId} inline />
            </Suspense>
          ) : undefined,
      };
    },
    [onJump, ws, shares],
  );

  const shareIn = useCallback((files: FileRecord[]) => files.length > 0 && setSharing(files), []);
  const value = useMemo(() => ({ open, openMessage, shareIn }), [open, openMessage, shareIn]);
  const outerServices = useComposerServices();
  const filePicker: FilePicker | null = useMemo(
    () =>
      ws.capabilities.files
        ? {
            pick: (max: number) =>
              new Promise((resolve) => {
                setAttach({ max, resolve });
              }),
            preview: (file: SharedFile) => {
              const record = file as unknown as FileRecord;
              open([{ file: record, roomId: record.roomId ?? null, messageId: record.messageId ?? null, parentId: record.threadRootId ?? null }], record.id);
            },
          }
        : null,
    [ws.capabilities.files, open],
  );
  const services = useMemo(() => ({ ...outerServices, filePicker: outerServices.filePicker ?? filePicker }), [outerServices, filePicker]);
  return (
    <FileViewerContext.Provider value={value}>
      <ComposerServicesContext.Provider value={services}>{children}</ComposerServicesContext.Provider>
      {sharing ? (
        <Suspense fallback={null}>
          <SharePicker
            count={sharing.length}
            onClose={() => setSharing(null)}
            onPick={(conversationId) => {
              shareFilesToComposer(conversationId, sharing as unknown as SharedFile[]);
              setSharing(null);
              setState(null);
              window.dispatchEvent(new CustomEvent(OPEN_CONVERSATION_EVENT, { detail: { id: conversationId } }));
            }}
          />
        </Suspense>
      ) : null}
      {attach ? (
        <Suspense fallback={null}>
          <AttachFileDialog
            api={api}
            max={attach.max}
            onPreview={(file, listed) =>
              open(
                listed.map((f) => ({ file: f, roomId: f.roomId ?? null, messageId: f.messageId ?? null, parentId: f.threadRootId ?? null })),
                file.id,
              )
            }
            onDone={(result) => {
              attach.resolve(result ? { uploads: result.uploads, files: result.files as unknown as SharedFile[] } : null);
              setAttach(null);
            }}
          />
        </Suspense>
      ) : null}
      {state ? (
        <Suspense fallback={null}>
          <FileViewer
            sources={state.sources}
            index={state.index}
            items={state.sources.map(describe)}
            onIndex={(index) => setState((current) => current && { ...current, index })}
            onClose={() => setState(null)}
            refresh={refresh}
            onViewed={onViewed}
            discuss={state.discuss}
          />
        </Suspense>
      ) : null}
    </FileViewerContext.Provider>
  );
}
