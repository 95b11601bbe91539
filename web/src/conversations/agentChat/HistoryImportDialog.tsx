import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { Member } from "../../api/types";
import { formatWhenToday } from "../../lib/format";
import { renderMarkdown } from "../../markdown";
import { Button, Icon, Modal, Select, Skeleton, Spinner } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { runtimeWord } from "./chatRules";
import {
  IMPORT_LIMIT,
  RUNTIME_WORDS,
  STEPS_SHOWN,
  firstFolder,
  historyBlockReason,
  importDayLabel,
  isImportable,
  orderComputers,
  pathBaseName,
  sessionKey,
  sessionLine,
  sessionMatches,
  shortenHomePath,
  togglePick,
  type HistoryComputer,
  type HistoryFolder,
  type HistorySession,
  type ImportResult,
} from "./historyRules";
import { errorText } from "../../api/errors";

export interface HistoryImportDialogProps {
  chatId: string;
  agent: Member;
  onClose: () => void;
  onImported: (results: ImportResult[]) => void;
}

interface Preview {
  key: string;
  resumable?: boolean;
  resumeNote?: string;
  skipped?: number;
  turns?: { key: string; at: string; prompt: string; images: number; reply: string; replyAt: string; steps: string[] }[];
  error?: string;
}

type Chip = "all" | "claude-code" | "codex";


function count(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

function RuntimeTile({ runtime }: { runtime: string }) {
  return (
    <span className={`qv-hist__tile qv-hist__tile--${runtime}`} aria-hidden="true">
      <Icon name={runtime === "codex" ? "code" : "terminal"} size={14} />
    </span>
  );
}

/** Brings Claude Code and Codex sessions from the user's computers into the chat as past conversations. */
export function HistoryImportDialog({ chatId, agent, onClose, onImported }: HistoryImportDialogProps) {
  const ws = useWorkspace();
  const computers = useMemo(
    () =>
      orderComputers(
        Object.values(ws.state.gateways).filter((g) => g.ownerMemberId === ws.me.id) as HistoryComputer[],
        agent.agent?.gatewayId,
      ),
    [ws.state.gateways, ws.me.id, agent.agent?.gatewayId],
  );
  const [computerId, setComputerId] = useState(computers[0]?.id ?? "");
  const computer = computers.find((c) => c.id === computerId);
  const blocked = computer ? historyBlockReason(computer) : null;
  const [folders, setFolders] = useState<HistoryFolder[] | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [sessions, setSessions] = useState<HistorySession[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [picked, setPicked] = useState<HistorySession[]>([]);
  const [chip, setChip] = useState<Chip>("all");
  const [search, setSearch] = useState("");
  const [cursor, setCursor] = useState(0);
  const [preview, setPreview] = useState<{ session: HistorySession; data: Preview | null } | null>(null);
  const [reviewing, setReviewing] = useState(false);
  const [importing, setImporting] = useState(false);
  const [importError, setImportError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const listRef = useRef<HTMLUListElement>(null);
  const previewKey = useRef<string | null>(null);

  const loadSessions = useCallback(
    (path: string) => {
      if (!computer) return;
      setFolder(path);
      setSearch("");
      setSessions(null);
      ws.api.historySessions(chatId, computer.id, path).then(
        (answer: { sessions?: HistorySession[] }) => setSessions(Array.isArray(answer?.sessions) ? answer.sessions : []),
        (f: unknown) => setFailure(errorText(f)),
      );
    },
    [ws.api, chatId, computer],
  );

  useEffect(() => {
    setFolders(null);
    setSessions(null);
    setFailure(null);
    if (!computer || blocked) return;
    let current = true;
    ws.api.historyFolders(chatId, computer.id).then(
      (answer: { folders?: HistoryFolder[] }) => {
        if (!current) return;
        const list = Array.isArray(answer?.folders) ? answer.folders : [];
        setFolders(list);
        const first = firstFolder(list, agent.agent?.workdir);
        if (first) loadSessions(first.path);
      },
      (f: unknown) => current && setFailure(errorText(f)),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- loads again for another computer or a retry, not for a new object of the same computer
  }, [computer?.id, blocked, attempt]);

  const shown = (sessions ?? []).filter((s) => sessionMatches(s, chip, search));
  const atLimit = picked.length >= IMPORT_LIMIT;
  const isPicked = (s: HistorySession) => picked.some((p) => sessionKey(p) === sessionKey(s));

  const openPreview = (session: HistorySession) => {
    if (!computer) return;
    const key = sessionKey(session);
    previewKey.current = key;
    setPreview({ session, data: null });
    ws.api.historyPreview(chatId, computer.id, session.runtime, session.sessionId).then(
      (answer: Preview) => previewKey.current === key && setPreview({ session, data: { ...answer, key } }),
      (f: unknown) => previewKey.current === key && setPreview({ session, data: { key, error: errorText(f) } }),
    );
  };

  const onListKey = (event: KeyboardEvent) => {
    if (preview || reviewing) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setCursor((at) => Math.max(0, Math.min(shown.length - 1, at + (event.key === "ArrowDown" ? 1 : -1))));
      listRef.current?.focus();
    } else if (event.key === " " && event.target === listRef.current) {
      event.preventDefault();
      const session = shown[cursor];
      if (session) setPicked((now) => togglePick(now, session));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const session = shown[cursor];
      if (session) openPreview(session);
    }
  };

  const runImport = async () => {
    if (!computer || importing) return;
    setImporting(true);
    setImportError(null);
    try {
      const answer = (await ws.api.importHistory(
        chatId,
        computer.id,
        picked.map((p) => ({ runtime: p.runtime, sessionId: p.sessionId })),
      )) as { results?: ImportResult[] };
      onImported(Array.isArray(answer?.results) ? answer.results : []);
    } catch (f) {
      setImportError(errorText(f));
      setImporting(false);
    }
  };

  if (computers.length === 0) {
    return (
      <Modal inline width={560} header="Import history" onClose={onClose}>
        <p>Connect one of your computers to Quorvane first: its Claude Code and Codex sessions are what you import.</p>
      </Modal>
    );
  }

  const agentRuntime = agent.agent?.runtime ?? "claude-code";
  const computerName = computer?.name ?? "your computer";

  // ---------- review ----------
  if (reviewing) {
    const before = picked.filter((p) => p.imported).length;
    const others = picked.filter((p) => p.runtime !== agentRuntime || computer?.id !== agent.agent?.gatewayId);
    const agentRuntimeWord = agentRuntime === "acp" ? "an ACP agent" : runtimeWord(agentRuntime);
    const continuing = [
      picked.length > others.length ? `Continue picks up the real ${agentRuntimeWord} session on ${computerName}, in the folder it was made in.` : "",
      others.length > 0
        ? `${agent.displayName} runs ${agentRuntimeWord}${computer?.id !== agent.agent?.gatewayId ? " on another computer" : ""}, so continuing ${others.length === 1 ? "the other session" : `the other ${others.length}`} starts a new session with the conversation as context.`
        : "",
    ]
      .filter(Boolean)
      .join(" ");
    return (
      <Modal
        inline
        width={960}
        header={`Import into your chat with ${agent.displayName}`}
        onClose={importing ? undefined : onClose}
        footer={
          <>
            <Button variant="secondary" disabled={importing} onClick={() => setReviewing(false)}>
              Back
            </Button>
            <Button disabled={importing} onClick={() => void runImport()}>
              {importing ? (
                <>
                  <Spinner size={12} /> Importing…
                </>
              ) : (
                `Import ${count(picked.length, "session", "sessions")}`
              )}
            </Button>
          </>
        }
      >
        <h3 className="qv-hist__title">
          Import {count(picked.length, "session", "sessions")} as past conversations?
          {before > 0 ? ` ${before === picked.length ? "Each" : before} imported before gets only its new turns.` : ""}
        </h3>
        {importError ? (
          <p className="qv-hist__error" role="alert">
            {importError}
          </p>
        ) : null}
        <dl className="qv-hist__facts">
          <dt>What's saved in Quorvane</dt>
          <dd>
            Your prompts and the replies to them, with each tool call as a one-line step. Secrets such as API keys and tokens are masked first. Up to a session's
            latest 300 turns; a long message is cut at 8,000 characters (yours) or 12,000 (replies).
          </dd>
          <dt>What stays on {computerName}</dt>
          <dd>The session files themselves, tool output, images and thinking.</dd>
          <dt>Who sees it</dt>
          <dd>
            Only you, in your private chat with {agent.displayName}. It isn't posted to any room, doesn't start {agent.displayName}, and you can take an import back out
            later.
          </dd>
          <dt>Continuing a conversation</dt>
          <dd>{continuing}</dd>
        </dl>
        <h4 className="qv-hist__sub">Sessions to import</h4>
        <ul className="qv-hist__list">
          {picked.map((p) => (
            <li key={sessionKey(p)} className="qv-hist__row">
              <RuntimeTile runtime={p.runtime} />
              <span className="qv-hist__text">
                <strong>{p.title}</strong>
                <span className="qv-hist__line">
                  {p.imported
                    ? `Appends ${count(p.newTurns ?? 0, "new turn", "new turns")}`
                    : [RUNTIME_WORDS[p.runtime], shortenHomePath(p.cwd), count(p.messages, "message", "messages")].filter(Boolean).join(" · ")}
                </span>
              </span>
              {importing ? null : (
                <Button
                  size="sm"
                  variant="ghost"
                  aria-label={`Leave out ${p.title}`}
                  onClick={() => {
                    const next = picked.filter((x) => sessionKey(x) !== sessionKey(p));
                    setPicked(next);
                    if (next.length === 0) setReviewing(false);
                  }}
                >
                  <Icon name="x" size={14} />
                </Button>
              )}
            </li>
          ))}
        </ul>
      </Modal>
    );
  }

  // ---------- picking ----------
  const folderName = folder ? pathBaseName(folder) : "";
  const limitNote = atLimit
    ? `That's the most one import takes (${IMPORT_LIMIT}).`
    : `Only you will see these, in your chat with ${agent.displayName}. Nothing is saved until you review it.`;

  let sessionPane;
  if (preview) {
    const s = preview.session;
    const data = preview.data;
    const pickLabel = isPicked(s) ? "Picked" : s.imported ? "Pick to append" : "Pick";
    sessionPane = (
      <div className="qv-hist__preview">
        <Button size="sm" variant="ghost" icon="arrow-left" onClick={() => ((previewKey.current = null), setPreview(null))}>
          Back to the sessions
        </Button>
        <div className="qv-hist__row">
          <RuntimeTile runtime={s.runtime} />
          <span className="qv-hist__text">
            <strong>{s.title}</strong>
            <span className="qv-hist__line">
              {[RUNTIME_WORDS[s.runtime], shortenHomePath(s.cwd ?? folder ?? ""), s.gitBranch, formatWhenToday(s.startedAt)].filter(Boolean).join(" · ")}
            </span>
          </span>
          {isImportable(s) ? (
            <Button size="sm" variant={isPicked(s) ? "secondary" : "primary"} disabled={!isPicked(s) && atLimit} onClick={() => setPicked((now) => togglePick(now, s))}>
              {pickLabel}
            </Button>
          ) : null}
        </div>
        {!data ? (
          <p className="qv-hist__line">
            <Spinner size={12} /> Reading the session on {computerName}…
          </p>
        ) : data.error ? (
          <p className="qv-hist__error">{data.error}</p>
        ) : (
          <>
            <p className="qv-hist__line">
              {data.resumable
                ? `Continue picks up this ${RUNTIME_WORDS[s.runtime]} session on ${computerName}, in ${shortenHomePath(s.cwd ?? folder ?? "") || folderName}.`
                : data.resumeNote}
              {(data.skipped ?? 0) > 0 ? ` Its first ${count(data.skipped ?? 0, "turn", "turns")} stay on your computer: an import keeps the latest 300.` : ""}
            </p>
            {(data.turns ?? []).map((turn) => (
              <div key={turn.key} className="qv-hist__turn">
                <div className="qv-hist__who">
                  You <span className="qv-hist__line">{formatWhenToday(turn.at)}</span>
                </div>
                <p>{turn.prompt}</p>
                {turn.images > 0 ? <p className="qv-hist__line">{turn.images === 1 ? "An image" : `${turn.images} images`} stay on your computer</p> : null}
                {turn.reply || turn.steps.length > 0 ? (
                  <>
                    <div className="qv-hist__who">
                      {agent.displayName} from {RUNTIME_WORDS[s.runtime]} <span className="qv-hist__line">{formatWhenToday(turn.replyAt)}</span>
                    </div>
                    {turn.steps.slice(0, STEPS_SHOWN).map((step, i) => (
                      <code key={i} className="qv-hist__step">
                        {step}
                      </code>
                    ))}
                    {turn.steps.length > STEPS_SHOWN ? <span className="qv-hist__line">and {turn.steps.length - STEPS_SHOWN} more</span> : null}
                    <div className="qv-body" dangerouslySetInnerHTML={{ __html: renderMarkdown(turn.reply) }} />
                  </>
                ) : null}
              </div>
            ))}
          </>
        )}
      </div>
    );
  } else if (sessions === null && !blocked && !failure) {
    sessionPane = <Skeleton count={6} label="Loading sessions" />;
  } else {
    sessionPane =
      shown.length === 0 ? (
        <p className="qv-hist__line">
          {search || chip !== "all" ? "No sessions here match." : "No sessions to import here. Quorvane's own runs are left out: they're in Quorvane already."}
        </p>
      ) : (
        <ul ref={listRef} className="qv-hist__list" role="listbox" aria-multiselectable="true" aria-label="Sessions" tabIndex={0} onKeyDown={onListKey}>
          {shown.map((s, i) => {
            const on = isPicked(s);
            const dim = !isImportable(s);
            return (
              <li
                key={sessionKey(s)}
                role="option"
                aria-selected={on}
                aria-disabled={dim}
                title={dim ? "Imported already, with nothing new since" : undefined}
                className={["qv-hist__row", "qv-hist__row--pick", i === cursor ? "is-cursor" : "", dim ? "is-dim" : ""].join(" ")}
                onClick={() => {
                  setCursor(i);
                  setPicked((now) => togglePick(now, s));
                }}
                onDoubleClick={() => openPreview(s)}
              >
                <span className="qv-hist__check" aria-hidden="true">
                  {on || dim ? <Icon name="check" size={13} /> : null}
                </span>
                <RuntimeTile runtime={s.runtime} />
                <span className="qv-hist__text">
                  <strong>{s.title}</strong>
                  <span className="qv-hist__line">{sessionLine(s)}</span>
                </span>
                {s.imported ? <span className="qv-hist__tag">{(s.newTurns ?? 0) > 0 ? count(s.newTurns ?? 0, "new turn", "new turns") : "Imported"}</span> : null}
                <button
                  type="button"
                  className="qv-iconbtn qv-iconbtn--sm"
                  aria-label={`Preview ${s.title}`}
                  title={`Preview ${s.title}`}
                  onClick={(e) => {
                    e.stopPropagation();
                    openPreview(s);
                  }}
                >
                  <Icon name="eye" size={14} />
                </button>
              </li>
            );
          })}
        </ul>
      );
  }

  return (
    <Modal
      inline
      width={960}
      header={
        <span className="qv-bring__title">
          Import history <span className="qv-bring__sub">Claude Code and Codex sessions from your computer, as past conversations</span>
        </span>
      }
      onClose={onClose}
      footer={
        <>
          <span className="qv-newdm__hint">
            {atLimit ? <Icon name="lock" size={13} /> : null} {limitNote}
          </span>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={picked.length === 0} onClick={() => ((previewKey.current = null), setPreview(null), setReviewing(true))}>
            {picked.length > 0 ? `Review (${picked.length})` : "Review"}
          </Button>
        </>
      }
    >
      <div className="qv-hist__top">
        {computers.length > 1 ? (
          <Select
            className="qv-hist__computer"
            aria-label="Computer"
            value={computerId}
            options={computers.map((c) => ({ value: c.id, label: c.online ? c.name : `${c.name} · offline` }))}
            onChange={(e) => {
              setComputerId(e.target.value);
              setPicked([]);
              setPreview(null);
            }}
          />
        ) : null}
        <input
          className="qv-hist__search"
          aria-label="Search sessions"
          placeholder={folderName ? `Search sessions in ${folderName}` : "Search sessions"}
          disabled={Boolean(blocked) || sessions === null}
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setCursor(0);
          }}
          onKeyDown={onListKey}
        />
        {(["all", "claude-code", "codex"] as Chip[]).map((c) => (
          <button key={c} type="button" className={chip === c ? "qv-chip is-on" : "qv-chip"} aria-pressed={chip === c} onClick={() => setChip(c)}>
            {c === "all" ? "All" : RUNTIME_WORDS[c]}
          </button>
        ))}
      </div>
      <div className="qv-hist__body">
        <div className="qv-hist__folders">
          <div className="qv-people__group">
            <Icon name={computer?.info?.platform?.startsWith("darwin") ? "laptop" : "monitor"} size={13} /> {computerName}
          </div>
          {blocked ? (
            <p className="qv-hist__line">{blocked}</p>
          ) : failure ? (
            <div className="qv-hist__line">
              {failure}{" "}
              <Button size="sm" variant="link" onClick={() => setAttempt((n) => n + 1)}>
                Try again
              </Button>
            </div>
          ) : folders === null ? (
            <Skeleton count={5} label="Loading folders" />
          ) : folders.length === 0 ? (
            <p className="qv-hist__line">No Claude Code or Codex sessions on {computerName} yet.</p>
          ) : (
            <ul className="qv-hist__list">
              {folders.map((f) => (
                <li key={f.path}>
                  <button type="button" className={f.path === folder ? "qv-rowbtn qv-hist__folder is-on" : "qv-rowbtn qv-hist__folder"} onClick={() => loadSessions(f.path)}>
                    <strong>{pathBaseName(f.path)}</strong>
                    <span className="qv-hist__line">{shortenHomePath(f.path)}</span>
                    <span className="qv-hist__line">
                      {[f.claudeCode > 0 ? `${f.claudeCode} Claude Code` : "", f.codex > 0 ? `${f.codex} Codex` : "", importDayLabel(f.lastActiveAt)].filter(Boolean).join(" · ")}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="qv-hist__sessions">{blocked ? null : sessionPane}</div>
      </div>
    </Modal>
  );
}
