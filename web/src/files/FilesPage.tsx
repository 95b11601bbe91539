/* The Files page: every file the person can open, or one conversation's, with search, filters and a detail pane. */
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { onWorkspaceEvent } from "../api/events";
import type { SettingsTarget } from "../workspace/navigation";
import { firstName, formatBytes, formatWhenToday, pluralize } from "../lib/format";
import { withoutDirectionControls } from "../lib/outside";
import { openExternal } from "../lib/shell";
import { useShownCount } from "../lib/useShownCount";
import { Avatar, Button, Icon, IconButton, PaneHeader, Select, Spinner, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { describeFileAccess } from "./access";
import { FileDetail } from "./FileDetail";
import { FileIcon } from "./FileIcon";
import { useFileViewer } from "./FileViewerProvider";
import { filesApi, type FileListParams, type FileRecord } from "./filesApi";
import "./files.css";

const PAGE = 50;
const SEARCH_DELAY_MS = 250;
const RELOAD_DELAY_MS = 600;

const SCOPES = [
  { id: "all", label: "All" },
  { id: "rooms", label: "In rooms" },
  { id: "private", label: "Private" },
  { id: "agents", label: "From agents" },
  { id: "mine", label: "Mine" },
] as const;
type Scope = (typeof SCOPES)[number]["id"];

const TYPES = [
  { value: "", label: "Any type" },
  { value: "image", label: "Images" },
  { value: "video", label: "Videos" },
  { value: "audio", label: "Audio" },
  { value: "document", label: "PDFs and documents" },
  { value: "code", label: "Code and text" },
  { value: "other", label: "Other" },
];
const SORTS = [
  { value: "newest", label: "Newest" },
  { value: "name", label: "Name" },
  { value: "size", label: "Largest" },
];

function FileMarks({ file }: { file: Pick<FileRecord, "version" | "comments" | "publicLinks"> }) {
  const version = file.version ?? 1;
  const comments = file.comments ?? 0;
  if (version < 2 && comments < 1 && !(file.publicLinks ?? 0)) return null;
  return (
    <span className="qv-filemarks">
      {version >= 2 ? <span title={`Version ${version}`}>v{version}</span> : null}
      {comments > 0 ? (
        <span title={pluralize(comments, "comment")}>
          <Icon name="message-square" size={11} /> {comments}
        </span>
      ) : null}
      {file.publicLinks ? (
        <span title="Shared publicly">
          <Icon name="globe" size={11} />
        </span>
      ) : null}
    </span>
  );
}

/** Request parameters for the first page. */
function listParams(q: string, scope: Scope, kinds: string, sort: string, roomId: string | null, meId: string): FileListParams {
  return {
    q,
    roomId,
    scope: scope === "rooms" || scope === "private" ? scope : undefined,
    agents: scope === "agents",
    uploaderId: scope === "mine" ? meId : undefined,
    kinds: kinds ? [kinds] : [],
    sort,
    limit: PAGE,
  };
}

interface FilesPageProps {
  roomId?: string | null;
  onScope?: (roomId: string | null) => void;
  compact?: boolean;
  openSettings?: (target: SettingsTarget) => void;
  onJump?: (target: { roomId: string; messageId: string; parentId: string | null }) => void;
  onBack?: (conversationId: string) => void;
}

export function FilesPage({ roomId = null, onScope, compact = false, openSettings, onJump, onBack }: FilesPageProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const viewer = useFileViewer();
  const api = useMemo(() => filesApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.state.workspace.id }), [ws.account.server, ws.account.token, ws.state.workspace.id]);
  const [typed, setTyped] = useState("");
  const [q, setQ] = useState("");
  const [scope, setScope] = useState<Scope>("all");
  const [kinds, setKinds] = useState("");
  const [sort, setSort] = useState("newest");
  const [rows, setRows] = useState<FileRecord[] | null>(null);
  const [next, setNext] = useState<string | null>(null);
  const [counts, setCounts] = useState<{ all?: number; private?: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const [reloadKey, setReloadKey] = useState(0);
  const request = useRef(0);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const upload = useRef<HTMLInputElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => setQ(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  useEffect(() => {
    setScope("all");
    setSelected(null);
  }, [roomId]);

  const params = useMemo(() => listParams(q, scope, kinds, sort, roomId, ws.me.id), [q, scope, kinds, sort, roomId, ws.me.id]);
  // A long answer is drawn a step at a time: the rows past the drawn ones are shown before the next page is asked.
  const { shown, more } = useShownCount(params);

  useEffect(() => {
    const mine = ++request.current;
    setError(null);
    api
      .list(params)
      .then((answer) => {
        if (mine !== request.current) return;
        setRows(answer.files);
        setNext(answer.next);
        if (answer.counts) setCounts(answer.counts);
      })
      .catch((failure: unknown) => {
        if (mine !== request.current) return;
        setError(failure instanceof Error ? failure.message : String(failure));
        setRows((now) => now ?? []);
      });
  }, [api, params, reloadKey]);

  const loadMore = useCallback(() => {
    if (!next || loadingMore) return;
    const mine = request.current;
    setLoadingMore(true);
    api
      .list({ ...params, cursor: next })
      .then((answer) => {
        if (mine !== request.current) return;
        setRows((now) => {
          const have = new Set((now ?? []).map((r) => r.id));
          return [...(now ?? []), ...answer.files.filter((f) => !have.has(f.id))];
        });
        setNext(answer.next);
      })
      .catch((failure: unknown) => mine === request.current && setError(failure instanceof Error ? failure.message : String(failure)))
      .finally(() => setLoadingMore(false));
  }, [api, loadingMore, next, params]);

  const hidden = (rows?.length ?? 0) > shown;
  const reveal = useCallback(() => (hidden ? more() : loadMore()), [hidden, more, loadMore]);

  useEffect(() => {
    const target = sentinel.current;
    if (!target || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && reveal(), { rootMargin: "240px" });
    observer.observe(target);
    return () => observer.disconnect();
  }, [reveal, rows, shown]);

  // Events: a removed file goes at once; new files and changes reload or refresh.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const schedule = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        if ((rowsRef.current?.length ?? 0) <= PAGE) setReloadKey((k) => k + 1);
      }, RELOAD_DELAY_MS);
    };
    const stop = onWorkspaceEvent((event) => {
      const fileId = typeof event.fileId === "string" ? event.fileId : null;
      if (event.type === "file.removed" && fileId) {
        setRows((now) => now && now.filter((f) => f.id !== fileId));
        setSelected((s) => (s === fileId ? null : s));
        schedule();
      } else if (event.type === "message.created" && Array.isArray((event.message as { attachments?: unknown[] } | undefined)?.attachments) && ((event.message as { attachments: unknown[] }).attachments.length > 0)) {
        schedule();
      } else if ((event.type === "file.changed" || event.type === "links.changed") && fileId) {
        api
          .info(fileId)
          .then(({ file }) => setRows((now) => now && now.map((f) => (f.id === fileId ? file : f))))
          .catch(() => undefined);
      }
    });
    return () => {
      stop();
      if (timer) clearTimeout(timer);
    };
  }, [api]);

  const conversation = roomId ? ws.state.conversations.get(roomId) : undefined;
  const workspaceName = ws.state.workspace.name;
  const accessOf = (file: FileRecord) =>
    describeFileAccess({
      conversation: file.roomId ? ws.state.conversations.get(file.roomId) : undefined,
      createdAt: file.createdAt,
      me: ws.me,
      member: ws.member,
      workspaceName,
      workspaceAgents: ws.agents,
      workspacePeople: ws.people,
    });

  if (!ws.capabilities.files) {
    const owner = ws.me.role === "owner";
    return (
      <section className="qv-areapage qv-files" aria-label="Files">
        <PaneHeader title="Files" />
        <div className="qv-files__empty">
          <p>
            <b>Turn on file storage</b> to share files in conversations. Everything people share then shows up here, each file only for the people who can
            open it.
          </p>
          {owner && openSettings ? (
            <Button onClick={() => openSettings({ tab: "workspace", workspaceSection: "storage" } as SettingsTarget)}>Set up file storage</Button>
          ) : (
            <p>Ask a workspace owner to turn it on.</p>
          )}
        </div>
      </section>
    );
  }

  const where = conversation ? ws.conversationTitle(conversation) : "";
  const total = counts?.all;
  const subtitle =
    rows === null
      ? "Loading…"
      : conversation
        ? pluralize(rows.length, "file")
        : total
          ? `${pluralize(total, "file")} you can open in ${workspaceName}`
          : "Files people share in conversations";
  const openFile = (file: FileRecord) => {
    const list = rows ?? [];
    if (viewer) viewer.open(list.map((f) => ({ file: f, roomId: f.roomId ?? null, messageId: f.messageId ?? null, parentId: f.threadRootId ?? null })), file.id);
    else void openExternal(file.url);
  };
  const onRowKey = (event: KeyboardEvent, file: FileRecord) => {
    if (event.key === "Enter" && selected === file.id) openFile(file);
    else if (event.key === "Enter" || event.key === " ") setSelected(file.id);
    else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      const siblings = [...(event.currentTarget.parentElement?.querySelectorAll<HTMLElement>("[data-file-row]") ?? [])];
      const at = siblings.indexOf(event.currentTarget as HTMLElement);
      siblings[at + (event.key === "ArrowDown" ? 1 : -1)]?.focus();
    } else return;
    event.preventDefault();
  };
  const sendFiles = (files: File[]) => {
    if (!roomId || files.length === 0) return;
    ws.sendFiles(roomId, files, "")
      .then(() => toast(files.length === 1 ? `${withoutDirectionControls(files[0]!.name)} is shared` : `${files.length} files are shared`))
      .catch((failure: unknown) => toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" }));
  };
  const columns = compact ? "minmax(0,2fr) minmax(0,1.2fr) 64px 120px" : "minmax(0,2.4fr) minmax(0,1.3fr) minmax(0,1fr) 72px 140px";
  const chosen = rows?.find((f) => f.id === selected) ?? null;
  const filtered = Boolean(q || scope !== "all" || kinds || roomId);

  return (
    <section className="qv-areapage qv-files" aria-label={conversation ? `Files in ${where}` : "Files"}>
      <PaneHeader
        title={conversation ? `Files in ${where}` : "Files"}
        subtitle={subtitle}
        back={conversation && onBack ? { label: `Back to ${where}`, onClick: () => onBack(conversation.id) } : undefined}
        actions={
          <>
            <input ref={upload} type="file" multiple hidden onChange={(event) => sendFiles([...(event.target.files ?? [])])} />
            <Button
              size="sm"
              variant="secondary"
              icon="upload"
              onClick={() => (roomId ? upload.current?.click() : toast("Pick a room or conversation to upload to"))}
            >
              Upload
            </Button>
            {conversation && onScope ? <IconButton icon="x" label="Show all files" onClick={() => onScope(null)} /> : null}
          </>
        }
      />
      <div className="qv-files__tools">
        <div className="qv-files__search">
          <TextInput aria-label="Search file names" placeholder="Search file names" value={typed} onChange={(event) => setTyped(event.target.value)} />
          {typed ? <IconButton icon="x" size="sm" label="Clear the search" onClick={() => setTyped("")} /> : null}
        </div>
        {!roomId ? (
          <div className="qv-files__chips" role="group" aria-label="Whose files">
            {SCOPES.map((s) => (
              <button key={s.id} type="button" className="qv-files__chip" aria-pressed={scope === s.id} onClick={() => setScope(s.id)}>
                {s.id === "private" ? <Icon name="lock" size={11} /> : null}
                {s.id === "agents" ? "✦ " : ""}
                {s.label}
                {s.id === "all" && counts?.all !== undefined ? ` ${counts.all}` : ""}
                {s.id === "private" && counts?.private !== undefined ? ` ${counts.private}` : ""}
              </button>
            ))}
          </div>
        ) : null}
        <div className="qv-files__select">
          <Select aria-label="Type" options={TYPES} value={kinds} onChange={(event) => setKinds(event.target.value)} />
        </div>
        <div className="qv-files__select">
          <Select aria-label="Sort" options={SORTS} value={sort} onChange={(event) => setSort(event.target.value)} />
        </div>
      </div>
      {scope === "private" ? (
        <div className="qv-files__note">
          <b>Private files</b> come from private rooms, direct messages and agent chats. Only the people in that conversation can open them. Workspace owners
          can't either, and they never show up in search for anyone else.
        </div>
      ) : null}
      <div className="qv-files__main" style={{ position: "relative" }}>
        <div className="qv-files__list">
          <div className="qv-files__scroll">
            <div className="qv-files__row qv-files__row--head" style={{ gridTemplateColumns: columns }}>
              <span>Name</span>
              <span>Shared in</span>
              {compact ? null : <span>By</span>}
              <span>Size</span>
              <span>Date</span>
            </div>
            {rows === null ? (
              <div className="qv-files__empty">
                <Spinner size={16} />
              </div>
            ) : null}
            {error ? (
              <div className="qv-files__empty" role="alert">
                <p>{error}</p>
                <Button variant="secondary" size="sm" onClick={() => setReloadKey((k) => k + 1)}>
                  Try again
                </Button>
              </div>
            ) : null}
            {rows && rows.length === 0 && !error ? (
              <div className="qv-files__empty">
                {q ? `No files match “${q}”.` : filtered ? "Nothing here yet." : "Nothing here yet. Files people share in your conversations show up here."}
              </div>
            ) : null}
            <div role="listbox" aria-label="Files">
              {(rows ?? []).slice(0, shown).map((file) => {
                const access = accessOf(file);
                const uploader = ws.member(file.uploadedBy);
                return (
                  <div
                    key={file.id}
                    data-file-row=""
                    role="option"
                    tabIndex={0}
                    aria-selected={selected === file.id}
                    className="qv-files__row"
                    style={{ gridTemplateColumns: columns }}
                    onClick={() => setSelected(selected === file.id ? null : file.id)}
                    onDoubleClick={() => openFile(file)}
                    onKeyDown={(event) => onRowKey(event, file)}
                  >
                    <span className="qv-files__name">
                      <FileIcon file={file} size={24} byAgent={uploader?.kind === "agent"} />
                      <span>{file.name}</span>
                      <FileMarks file={file} />
                    </span>
                    <span className="qv-files__cell">
                      {access.scope !== "workspace" ? <Icon name="lock" size={11} /> : null} {access.short}
                    </span>
                    {compact ? null : (
                      <span className="qv-files__cell">
                        <Avatar name={uploader?.displayName ?? "?"} handle={uploader?.handle} kind={uploader?.kind} size={20} memberId={file.uploadedBy ?? undefined} />{" "}
                        {file.uploadedBy === ws.me.id ? "You" : uploader ? firstName(uploader.displayName) : "Someone who left"}
                      </span>
                    )}
                    <span className="qv-files__cell">{formatBytes(file.size)}</span>
                    <span className="qv-files__cell qv-files__when">
                      <span>{file.messageId ? (file.createdAt ? formatWhenToday(file.createdAt) : "") : "Uploading"}</span>
                      {file.canShare === true && file.messageId && viewer ? (
                        <button
                          type="button"
                          className="qv-files__share"
                          onClick={(event) => {
                            event.stopPropagation();
                            viewer.shareIn([file]);
                          }}
                          onDoubleClick={(event) => event.stopPropagation()}
                          onKeyDown={(event) => event.stopPropagation()}
                        >
                          Share in…
                        </button>
                      ) : null}
                    </span>
                  </div>
                );
              })}
            </div>
            {hidden ? (
              <div className="qv-files__empty">
                <Button variant="ghost" size="sm" onClick={more}>
                  Show more
                </Button>
              </div>
            ) : null}
            <div ref={sentinel} />
            {loadingMore ? (
              <div className="qv-files__empty">
                <Spinner size={14} />
              </div>
            ) : null}
            {scope !== "mine" && !roomId && rows && rows.length > 0 ? (
              <div className="qv-files__note">Files in conversations you're not part of stay hidden, even from owners.</div>
            ) : null}
          </div>
        </div>
        {chosen ? (
          <FileDetail
            file={chosen}
            api={api}
            access={accessOf(chosen)}
            overlay={compact}
            onClose={() => setSelected(null)}
            onOpen={() => openFile(chosen)}
            onShow={
              chosen.messageId && chosen.roomId && onJump
                ? () => onJump({ roomId: chosen.roomId!, messageId: chosen.messageId!, parentId: chosen.threadRootId ?? null })
                : undefined
            }
            onDeleted={() => {
              setRows((now) => now && now.filter((f) => f.id !== chosen.id));
              setSelected(null);
            }}
          />
        ) : null}
      </div>
    </section>
  );
}
