/* "Attach a file": files already on the server, or new ones from this computer, for one message. */
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../api/errors";
import { useShownCount } from "../lib/useShownCount";
import { Button, Icon, Modal, Select, Skeleton } from "../ui";
import { useWorkspace } from "../workspace/context";
import { describeFileAccess } from "./access";
import { FileIcon } from "./FileIcon";
import type { FileList, FileRecord, FilesApi } from "./filesApi";
import { maySharePublicly } from "./access";
import "./files.css";
import { formatWith } from "../lib/format";
import "../blocks/blocks.css";

const ATTACH_CATEGORIES: readonly { id: string; label: string }[] = [
  { id: "image", label: "Images" },
  { id: "pdf", label: "PDFs" },
  { id: "document", label: "Documents" },
  { id: "spreadsheet", label: "Spreadsheets" },
  { id: "presentation", label: "Presentations" },
  { id: "video", label: "Video" },
  { id: "audio", label: "Audio and clips" },
  { id: "code", label: "Code" },
  { id: "archive", label: "Archives" },
  { id: "other", label: "Other" },
];
const OWNERS = [
  { id: "", label: "All" },
  { id: "others", label: "Shared with you" },
  { id: "me", label: "Created by you" },
];
const SORTS = [
  { value: "viewed", label: "Recently viewed" },
  { value: "shared", label: "Recently shared" },
  { value: "name", label: "Name" },
  { value: "size", label: "Size" },
];
const PAGE = 40;
const SEARCH_DELAY_MS = 200;

interface AttachResult {
  files: FileRecord[];
  uploads: File[];
}

/** "Mar 12", with the year only when it isn't this one. */
export function attachDay(iso: string | null | undefined, now: Date = new Date()): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return formatWith(d, d.getFullYear() === now.getFullYear() ? { month: "short", day: "numeric" } : { month: "short", day: "numeric", year: "numeric" });
}

/** The empty list's words for the search, kind and owner chosen. */
export function attachEmptyText(q: string, category: string, owner: string): string {
  if (q.trim()) return `No files match “${q.trim()}”.`;
  if (category) {
    const label = ATTACH_CATEGORIES.find((c) => c.id === category)?.label.toLowerCase() ?? "files";
    return `No ${label} ${owner === "me" ? "from you" : owner === "others" ? "shared with you" : "yet"}.`;
  }
  if (owner === "me") return "You haven't shared any files yet.";
  if (owner === "others") return "Nobody has shared files with you yet.";
  return "No files yet. Upload one from your computer.";
}

export interface AttachFileDialogProps {
  api: FilesApi;
  max: number;
  onPreview: (file: FileRecord, listed: FileRecord[]) => void;
  onDone: (result: AttachResult | null) => void;
}

export function AttachFileDialog({ api, max, onPreview, onDone }: AttachFileDialogProps) {
  const ws = useWorkspace();
  const [typed, setTyped] = useState("");
  const [q, setQ] = useState("");
  const [category, setCategory] = useState("");
  const [owner, setOwner] = useState("");
  const [sort, setSort] = useState("viewed");
  const [rows, setRows] = useState<FileRecord[] | null>(null);
  const [counts, setCounts] = useState<Record<string, number>>({});
  const [next, setNext] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [retry, setRetry] = useState(0);
  const [chosen, setChosen] = useState<FileRecord[]>([]);
  const [active, setActive] = useState(0);
  const request = useRef(0);
  const loadingMore = useRef(false);
  const search = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const sentinel = useRef<HTMLLIElement>(null);
  const upload = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => setQ(typed), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  const params = useMemo(() => ({ q, category: category || undefined, owner: owner || undefined, sort, limit: PAGE }), [q, category, owner, sort]);
  // A long answer is drawn a step at a time; the next page is asked once every row is drawn.
  const { shown, more } = useShownCount(params);
  const drawn = rows ? rows.slice(0, shown) : null;
  useEffect(() => {
    const mine = ++request.current;
    setRows(null);
    setError(null);
    api
      .list(params)
      .then((answer: FileList) => {
        if (mine !== request.current) return;
        setRows(answer.files);
        setNext(answer.next);
        setActive(0);
        if (answer.categories) setCounts(answer.categories);
      })
      .catch((failure: unknown) => mine === request.current && setError(errorText(failure)));
  }, [api, params, retry]);

  const loadMore = useCallback(() => {
    if (!next || loadingMore.current) return;
    const mine = request.current;
    loadingMore.current = true;
    api
      .list({ ...params, cursor: next })
      .then((answer) => {
        if (mine !== request.current) return;
        setRows((now) => [...(now ?? []), ...answer.files]);
        setNext(answer.next);
      })
      .catch((failure: unknown) => mine === request.current && setError(errorText(failure)))
      .finally(() => {
        loadingMore.current = false;
      });
  }, [api, next, params]);

  const hidden = (rows?.length ?? 0) > shown;
  const reveal = useCallback(() => (hidden ? more() : loadMore()), [hidden, more, loadMore]);

  useEffect(() => {
    const target = sentinel.current;
    if (!target || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && reveal(), { rootMargin: "200px" });
    observer.observe(target);
    return () => observer.disconnect();
  }, [reveal, rows, shown]);

  const choosable = (file: FileRecord) => Boolean(file.messageId) && maySharePublicly(file, ws);
  const isChosen = (file: FileRecord) => chosen.some((c) => c.id === file.id);
  const full = chosen.length >= max;
  const toggle = (file: FileRecord) => {
    if (!choosable(file)) return;
    if (isChosen(file)) setChosen((now) => now.filter((c) => c.id !== file.id));
    else if (!full) setChosen((now) => [...now, file]);
  };
  const insert = (files: FileRecord[]) => {
    if (files.length) onDone({ files: files.slice(0, max), uploads: [] });
  };

  const onListKey = (event: KeyboardEvent<HTMLUListElement>) => {
    const list = drawn ?? [];
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setActive((a) => Math.max(0, Math.min(list.length - 1, a + (event.key === "ArrowDown" ? 1 : -1))));
    } else if (event.key === " ") {
      event.preventDefault();
      if (list[active]) toggle(list[active]!);
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (chosen.length) insert(chosen);
      else if (list[active] && choosable(list[active]!)) insert([list[active]!]);
    } else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
      search.current?.focus();
    }
  };

  const total = Object.values(counts).reduce((sum, n) => sum + n, 0);
  const shownCategories = ATTACH_CATEGORIES.filter((c) => (counts[c.id] ?? 0) > 0 || c.id === category);
  const whoWord = (file: FileRecord) => {
    if (!file.uploadedBy) return "Someone";
    if (file.uploadedBy === ws.me.id) return "You";
    return ws.displayName(file.uploadedBy) || "Someone who left";
  };

  return (
    <Modal header="Attach a file" width={880} onClose={() => onDone(null)}>
      <div className="qv-attach">
        <div className="qv-attach__top">
          <input
            ref={search}
            className="qv-attach__search"
            type="search"
            placeholder="Search files"
            aria-label="Search files"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "ArrowDown") {
                event.preventDefault();
                listRef.current?.focus();
              }
            }}
          />
          <div className="qv-attach__owners" role="group" aria-label="Whose files">
            {OWNERS.map((o) => (
              <Button key={o.id} size="sm" variant={owner === o.id ? "primary" : "secondary"} aria-pressed={owner === o.id} onClick={() => setOwner(o.id)}>
                {o.label}
              </Button>
            ))}
          </div>
          <Select aria-label="Sort files" value={sort} options={SORTS} onChange={(event) => setSort(event.target.value)} />
        </div>
        <div className="qv-attach__main">
          <nav className="qv-attach__kinds" aria-label="Kinds of files">
            <button type="button" className={category === "" ? "qv-attach__kind qv-attach__kind--on" : "qv-attach__kind"} aria-pressed={category === ""} onClick={() => setCategory("")}>
              All files <span>{total}</span>
            </button>
            {shownCategories.map((c) => (
              <button
                key={c.id}
                type="button"
                className={category === c.id ? "qv-attach__kind qv-attach__kind--on" : "qv-attach__kind"}
                aria-pressed={category === c.id}
                onClick={() => setCategory(c.id)}
              >
                {c.label} <span>{counts[c.id] ?? 0}</span>
              </button>
            ))}
          </nav>
          <div className="qv-attach__listwrap">
            {error ? (
              <div className="qv-attach__error" role="alert">
                <p>{error}</p>
                <Button size="sm" variant="secondary" onClick={() => setRetry((n) => n + 1)}>
                  Try again
                </Button>
              </div>
            ) : rows === null ? (
              <Skeleton count={6} label="Loading files" />
            ) : rows.length === 0 ? (
              <p className="qv-attach__empty">{attachEmptyText(q, category, owner)}</p>
            ) : (
              <ul ref={listRef} className="qv-attach__list" role="listbox" aria-label="Files" aria-multiselectable="true" tabIndex={0} onKeyDown={onListKey}>
                {drawn!.map((file, index) => {
                  const may = choosable(file);
                  const on = isChosen(file);
                  const access = describeFileAccess({
                    conversation: file.roomId ? ws.state.conversations.get(file.roomId) : undefined,
                    createdAt: file.createdAt,
                    me: ws.me,
                    member: ws.member,
                    workspaceName: ws.state.workspace.name,
                    workspaceAgents: ws.agents,
                    workspacePeople: ws.people,
                  });
                  const where = access.where.replace(/^Your/, "your");
                  const line = file.viewedAt ? `${whoWord(file)} · Last viewed on ${attachDay(file.viewedAt)}` : `${whoWord(file)} · Shared on ${attachDay(file.createdAt)} in ${where}`;
                  const uploader = ws.member(file.uploadedBy ?? undefined);
                  const classes = ["qv-attach__row"];
                  if (index === active) classes.push("qv-attach__row--active");
                  if (!may) classes.push("qv-attach__row--off");
                  return (
                    <li
                      key={file.id}
                      role="option"
                      aria-selected={on}
                      aria-disabled={!may || undefined}
                      className={classes.join(" ")}
                      title={may ? undefined : `Only ${uploader?.displayName ?? "the person who shared it"} can share this outside its conversation`}
                      onClick={() => {
                        setActive(index);
                        toggle(file);
                      }}
                      onDoubleClick={() => may && insert(isChosen(file) ? chosen : [...chosen, file].slice(0, max))}
                    >
                      <span className="qv-attach__check" aria-hidden="true">
                        {on ? <Icon name="check" size={14} /> : null}
                      </span>
                      {file.thumbnailUrl ? <img className="qv-attach__thumb" src={file.thumbnailUrl} alt="" /> : <FileIcon file={file} size={40} byAgent={uploader?.kind === "agent"} />}
                      <span className="qv-attach__text">
                        <span className="qv-attach__name">{file.name}</span>
                        <span className="qv-bk-hint">{line}</span>
                      </span>
                      {access.scope !== "workspace" ? (
                        <span className="qv-bk-hint">
                          <Icon name="lock" size={11} /> {access.short}
                        </span>
                      ) : null}
                      <Button
                        size="sm"
                        variant="ghost"
                        aria-label={`Preview ${file.name}`}
                        onClick={(event) => {
                          event.stopPropagation();
                          onPreview(file, rows);
                        }}
                      >
                        <Icon name="eye" size={14} />
                      </Button>
                    </li>
                  );
                })}
                {hidden ? (
                  <li className="qv-attach__more">
                    <Button size="sm" variant="ghost" onClick={more}>
                      Show more
                    </Button>
                  </li>
                ) : null}
                <li ref={sentinel} aria-hidden="true" className="qv-attach__sentinel" />
              </ul>
            )}
          </div>
        </div>
        <div className="qv-attach__foot">
          <Button variant="secondary" icon="upload" onClick={() => upload.current?.click()}>
            Upload
          </Button>
          <input
            ref={upload}
            type="file"
            multiple
            hidden
            aria-label="Upload files"
            onChange={(event) => {
              const files = [...(event.target.files ?? [])];
              event.target.value = "";
              if (files.length) onDone({ files: [], uploads: files.slice(0, max) });
            }}
          />
          {full ? <span className="qv-bk-hint">That's the most one message can take ({max}).</span> : <span />}
          <span className="qv-attach__spacer" />
          <Button variant="secondary" onClick={() => onDone(null)}>
            Cancel
          </Button>
          <Button disabled={chosen.length === 0} onClick={() => insert(chosen)}>
            {chosen.length ? `Insert (${chosen.length})` : "Insert"}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
