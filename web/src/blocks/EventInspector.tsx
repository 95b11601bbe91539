/* The side panel that shows one event in full: summary, checks, changed files with their diffs, and the log. */
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { openSettings } from "../workspace/navigation";
import { useResizablePanel } from "../conversations/useResizablePanel";
import { ownValue } from "../lib/outside";
import { renderMarkdown } from "../markdown/render";
import { Avatar, Icon, IconButton, useEscapeLayer, type IconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { CommitItems, EventTitle, cardToEventBlock } from "./cards";
import {
  blocksOfType,
  eventFiles,
  fileCount,
  filesPage,
  hostName,
  hostOf,
  initiallyOpen,
  logLines,
  metaParts,
  patchRows,
  pullFiles,
  pushInfo,
  reviewersFrom,
  sourceParts,
  stateLines,
  stepLists,
  type PullFile,
  type StepList,
} from "./inspectorModel";
import { MessageBlocks } from "./MessageBlocks";
import { blocksOf, list, record, text, type MessageBlock } from "./model";
import { INSPECTOR_WIDTH } from "./selection";
import "./inspector.css";

const INSPECTOR_WIDTH_KEY = "quorvane.eventInspector.width.v1";

type Tab = "summary" | "checks" | "files";
type Load = { state: "idle" | "loading" | "failed"; error?: string; files: PullFile[] | null; description: string | null; truncated: boolean };
const NO_LOAD: Load = { state: "idle", files: null, description: null, truncated: false };

const STEP_ICONS: Record<string, IconName> = { done: "check", failed: "x", running: "loader", waiting: "circle", skipped: "minus" };
const STEP_WORDS: Record<string, string> = { done: "Passed", failed: "Failed", running: "Running", skipped: "Skipped", waiting: "Waiting" };

function Patch({ patch }: { patch: string }) {
  return (
    <table className="ei-patch">
      <tbody>
        {patchRows(patch).map((row, i) => (
          <tr key={i} className={`ei-patch__row ei-patch__row--${row.kind}`}>
            <td className="ei-patch__n">{row.old ?? ""}</td>
            <td className="ei-patch__n">{row.new ?? ""}</td>
            <td className="ei-patch__sign">{row.sign}</td>
            <td className="ei-patch__text">{row.text}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Log({ log }: { log: string }) {
  return (
    <ol className="ei-log" aria-label="Log">
      {logLines(log).map((line) => (
        <li key={line.n} className={line.bad ? "ei-log__line ei-log__line--bad" : "ei-log__line"}>
          <span className="ei-log__n">{line.n}</span>
          <span>{line.text}</span>
        </li>
      ))}
    </ol>
  );
}

function Checks({ steps, log }: { steps: StepList[]; log: string }) {
  const sorted = [...steps].sort((a, b) => Number(b.steps.some((s) => s.state === "failed")) - Number(a.steps.some((s) => s.state === "failed")));
  return (
    <div className="ei-checks">
      {sorted.map((job, i) => {
        const failed = job.steps.some((s) => s.state === "failed");
        return (
          <details key={i} className="ei-job" open={failed || job.steps.length <= 6}>
            <summary>
              <Icon name={failed ? "x" : "check"} size={14} /> {job.title || "Checks"}
            </summary>
            <ul>
              {job.steps.map((step, j) => (
                <li key={j} className={`ei-step ei-step--${ownValue(STEP_WORDS, step.state) ? step.state : "waiting"}`}>
                  <Icon name={ownValue(STEP_ICONS, step.state) ?? "circle"} size={12} /> {step.label} <span className="ei-step__state">{ownValue(STEP_WORDS, step.state) ?? "Waiting"}</span>
                  {step.detail ? <span className="qv-bk-hint"> {step.detail}</span> : null}
                </li>
              ))}
            </ul>
          </details>
        );
      })}
      {log ? <Log log={log} /> : null}
    </div>
  );
}

interface EventInspectorProps {
  roomId: string;
  messageId: string;
  overlay: boolean;
  onClose: () => void;
}

export function EventInspector({ roomId, messageId, overlay, onClose }: EventInspectorProps) {
  const ws = useWorkspace();
  const panel = useResizablePanel<HTMLElement>(INSPECTOR_WIDTH_KEY, INSPECTOR_WIDTH, overlay);
  const message = ws.state.messages.get(roomId)?.find((m) => m.id === messageId) ?? ws.findMessage(messageId);
  const blocks = useMemo(() => (message ? blocksOf(message) : []), [message]);
  const event: MessageBlock | null = message ? (blocks.find((b) => b.type === "event") ?? (message.card ? cardToEventBlock(record(message.card) ?? {}) : null)) : null;
  const host = message ? hostOf(message.bot) : null;
  const source = text(event?.source);
  const pull = Boolean(host) && /pull request/i.test(source);
  const detailsOn = pull && (host === "bitbucket" ? hasFeature(ws.state.workspace, "bitbucket") : hasFeature(ws.state.workspace, "github-pull-details"));
  const edited = (message as { editedAt?: string } | undefined)?.editedAt ?? "";
  const [tab, setTab] = useState<Tab>("summary");
  const [load, setLoad] = useState<Load>(NO_LOAD);
  const [open, setOpen] = useState<Set<string>>(new Set());
  const diffRefs = useRef(new Map<string, HTMLElement>());

  // Escape clears the selection, when nothing opened over the inspector has it.
  useEscapeLayer(true, onClose);

  useEffect(() => {
    setTab("summary");
    setOpen(new Set());
  }, [messageId]);

  useEffect(() => {
    if (!detailsOn) {
      setLoad(NO_LOAD);
      return;
    }
    let live = true;
    setLoad({ ...NO_LOAD, state: "loading" });
    (host === "bitbucket" ? ws.api.bitbucketPull(messageId) : ws.api.githubPull(messageId))
      .then((answer) => {
        if (!live) return;
        const a = record(answer) ?? {};
        setLoad({ state: "idle", files: pullFiles(a), description: typeof a.description === "string" ? a.description : null, truncated: a.truncated === true });
      })
      .catch((failure: unknown) => live && setLoad({ ...NO_LOAD, state: "failed", error: errorText(failure) }));
    return () => {
      live = false;
    };
  }, [detailsOn, host, messageId, edited, ws.api]);

  const diffBlocks = useMemo(() => blocksOfType(blocks, "diff").filter((d) => text(d.filename)), [blocks]);
  const files: PullFile[] = useMemo(() => {
    if (load.files) return load.files;
    const patches = new Map(diffBlocks.map((d) => [text(d.filename), text(d.diff)]));
    return eventFiles(event?.files, patches);
  }, [load.files, diffBlocks, event]);
  const filesKey = files.map((f) => f.path).join("|");
  useEffect(() => setOpen(initiallyOpen(files)), [filesKey]); // eslint-disable-line react-hooks/exhaustive-deps -- keyed by the files' paths

  const headLabel = (kind: string) => `${kind} details`;
  if (!message || !event) {
    return (
      <aside ref={panel.ref} className={overlay ? "ei ei--overlay" : "ei"} aria-label="Details" style={{ width: panel.width }}>
        <div className="ei-head">
          <b>Details</b>
          <IconButton icon="x" label="Close details" onClick={onClose} />
        </div>
        <p className="ei-empty">This update is no longer in view.</p>
      </aside>
    );
  }

  const title = text(event.title) || "Update";
  const parts = sourceParts(source, title);
  const meta = metaParts(event.meta);
  const facts = blocksOfType(blocks, "facts").flatMap((b) =>
    list(b.facts)
      .map(record)
      .filter((f): f is Record<string, unknown> => Boolean(f))
      .map((f) => ({ label: text(f.label), value: text(f.value) })),
  );
  const cardFacts = facts.length
    ? facts
    : list(record(message.card)?.fields)
        .map(record)
        .filter((f): f is Record<string, unknown> => Boolean(f) && Boolean(text(f!.value)))
        .map((f) => ({ label: text(f.title), value: text(f.value) }));
  const reviewFact = cardFacts.find((f) => /^reviews?$/i.test(f.label));
  const checksFact = cardFacts.find((f) => /^checks?$/i.test(f.label));
  const otherFacts = cardFacts.filter((f) => f !== reviewFact && f !== checksFact);
  const reviewers = reviewFact ? reviewersFrom(reviewFact.value) : [];
  const steps = stepLists(blocks);
  const log = text(event.log);
  const push = pushInfo(title);
  const lines = stateLines(reviewers, steps, checksFact?.value ?? null);
  const status = text(record(event.status)?.label);
  const headline = /^merged/i.test(status) ? `Merged${meta.branches ? ` into ${meta.branches.target}` : ""}` : pull && /^closed/i.test(status) ? "Closed without merging" : "";
  const description = load.description ?? (text(event.description) || null);
  const count = fileCount(files, event.meta);
  const page = pull ? filesPage(text(event.url) || null, host) : null;
  const hostLabel = host ? hostName(host) : parts.repository.includes("/") ? "GitHub" : "the source";
  const failing = steps.flatMap((s) => s.steps).filter((s) => s.state === "failed").length;
  const checksWord = parts.kindWord.toLowerCase() === "actions" || /run|ci/i.test(parts.kindWord) ? "Jobs" : "Checks";
  const totals = files.reduce((sum, f) => ({ add: sum.add + f.additions, del: sum.del + f.deletions }), { add: 0, del: 0 });
  const hasActions = blocks.some((b) => b.type === "actions");
  const titleShown = title.replace(/\s*#\d+\s*$/, "");

  const openDiff = (path: string) => {
    setOpen((now) => new Set(now).add(path));
    requestAnimationFrame(() => diffRefs.current.get(path)?.scrollIntoView?.({ behavior: "smooth", block: "start" }));
  };

  const detailRows: [string, ReactNode][] = [];
  if (meta.author) {
    const member = ws.people.find((p) => p.displayName.toLowerCase().startsWith(meta.author!.toLowerCase()) || p.handle === meta.author);
    detailRows.push(["Author", <><Avatar name={member?.displayName ?? meta.author} size={20} /> {member?.displayName ?? meta.author}</>]);
  }
  if (push) {
    detailRows.push(["Branch", <code>{push.branch}</code>]);
    detailRows.push(["Commits", String(push.commits)]);
  }
  if (meta.assignees) detailRows.push(["Assignees", meta.assignees]);
  if (meta.branches) detailRows.push(["Branches", <><code>{meta.branches.target}</code> ← <code>{meta.branches.source}</code></>]);
  if (files.length || meta.changes) {
    detailRows.push([
      "Changes",
      <>
        {files.length ? `+${totals.add} −${totals.del}` : meta.changes}
        {count > 0 ? (
          <>
            {" · "}
            <button type="button" className="ei-link" onClick={() => setTab("files")}>
              {count} {count === 1 ? "file" : "files"}
            </button>
          </>
        ) : null}
      </>,
    ]);
  }
  if (steps.length) {
    detailRows.push([
      "Checks",
      <button type="button" className="ei-link" onClick={() => setTab("checks")}>
        {failing ? `${failing} failing` : `All ${steps.flatMap((s) => s.steps).length} passed`}
      </button>,
    ]);
  } else if (checksFact) detailRows.push(["Checks", checksFact.value]);
  if (meta.labels.length) detailRows.push(["Labels", meta.labels.join(", ")]);
  if (parts.repository) detailRows.push(["Repository", parts.repository]);
  for (const f of otherFacts) detailRows.push([f.label, f.value]);

  const tabs: { id: Tab; label: ReactNode }[] = [{ id: "summary", label: "Summary" }];
  if (steps.length) {
    const countText = steps.length > 1 ? steps.length : steps[0]!.steps.length;
    tabs.push({ id: "checks", label: <>{checksWord} {failing ? <span className="ei-bad">{failing} failing</span> : <span className="ei-count">{countText}</span>}</> });
  }
  if (files.length || pull) tabs.push({ id: "files", label: <>Files {count > 0 ? <span className="ei-count">{count}</span> : null}</> });

  const withDiff = files.filter((f) => f.patch);
  const withoutDiff = files.filter((f) => !f.patch);
  return (
    <aside ref={panel.ref} className={overlay ? "ei ei--overlay" : "ei"} aria-label={headLabel(parts.kindWord)} style={{ width: panel.width }}>
      <div {...panel.handle} aria-label="Resize the details" />
      <div className="ei-head">
        <span className="ei-head__kind">
          {parts.kindWord}
          {parts.repository ? ` · ${parts.repository}` : ""}
        </span>
        <IconButton icon="x" label="Close details (Esc)" onClick={onClose} />
      </div>
      <div className="ei-top">
        <h3 className="ei-title">
          <EventTitle title={titleShown} source={source} /> {parts.number ? <span className="ei-chip">{parts.number}</span> : null}
        </h3>
        <div className="qv-bk-hint">{[status, ...meta.byLine].filter(Boolean).join(" · ")}</div>
        {meta.branches ? (
          <div className="ei-branches">
            <code>{meta.branches.target}</code> ← <code>{meta.branches.source}</code>
          </div>
        ) : null}
      </div>
      <div className="ei-tabs" role="tablist">
        {tabs.map((t) => (
          <button key={t.id} type="button" role="tab" aria-selected={tab === t.id} className={tab === t.id ? "ei-tab ei-tab--on" : "ei-tab"} onClick={() => setTab(t.id)}>
            {t.label}
          </button>
        ))}
      </div>
      <div className="ei-body" role="tabpanel">
        {tab === "summary" ? (
          <div className="ei-summary">
            {headline || lines.length ? (
              <div className="ei-state">
                {headline ? <div className="ei-state__headline">{headline}</div> : null}
                {lines.map((line, i) => (
                  <div key={i} className={`ei-state__line ei-state__line--${line.tone}`}>
                    {line.text}
                  </div>
                ))}
              </div>
            ) : null}
            {description || text(event.body) ? (
              <div className="qv-md ei-description" dangerouslySetInnerHTML={{ __html: renderMarkdown(description ?? text(event.body)) }} />
            ) : load.state === "loading" ? (
              <p className="qv-bk-hint">Reading the description from GitHub…</p>
            ) : load.state === "failed" ? (
              <p className="qv-bk-hint">Couldn't read the description from GitHub: {load.error}</p>
            ) : null}
            {detailRows.length ? (
              <>
                <h4>Details</h4>
                <dl className="ei-details">
                  {detailRows.map(([label, value]) => (
                    <div key={label} className="ei-details__row">
                      <dt>{label}</dt>
                      <dd>{value}</dd>
                    </div>
                  ))}
                </dl>
              </>
            ) : null}
            {reviewers.length ? (
              <>
                <h4>Reviewers</h4>
                <ul className="ei-reviewers">
                  {reviewers.map((r) => (
                    <li key={r.name}>
                      <Avatar name={r.name} size={24} /> {r.name}{" "}
                      <span className={`ei-review ei-review--${r.state}`}>{r.state === "approved" ? "Approved" : r.state === "changes" ? "Changes requested" : "Waiting"}</span>
                    </li>
                  ))}
                </ul>
              </>
            ) : null}
            {list(event.items).length ? (
              <>
                <h4>{text(event.icon) === "commit" || /commit/i.test(title) ? "Commits" : "Notes"}</h4>
                <CommitItems items={event.items} />
              </>
            ) : null}
            {log && !steps.length ? (
              <>
                <h4>Log</h4>
                <Log log={log} />
              </>
            ) : null}
            {host === "github" ? (
              <p className="qv-bk-hint">
                GitHub logins show as people's names once they link their GitHub account.{" "}
                <button type="button" className="ei-link" onClick={() => openSettings({ tab: "profile" })}>
                  Link yours
                </button>
              </p>
            ) : null}
          </div>
        ) : tab === "checks" ? (
          <Checks steps={steps} log={log} />
        ) : (
          <div className="ei-files">
            {files.length === 0 ? (
              load.state === "loading" ? (
                <p className="qv-bk-hint">Reading the changed files from GitHub…</p>
              ) : (
                <p className="qv-bk-hint">
                  {count > 0 ? `${count} changed ${count === 1 ? "file" : "files"}` : "Changed files"}
                  {". "}
                  {load.state === "failed"
                    ? `GitHub didn't send them: ${load.error}`
                    : "This workspace's server doesn't send a pull request's files yet. Once it's updated, each file and its diff shows here."}{" "}
                  {page ? (
                    <a href={page} target="_blank" rel="noreferrer">
                      See the files on {hostLabel}
                    </a>
                  ) : null}
                </p>
              )
            ) : (
              <>
                <div className="ei-files__total">
                  {files.length} {files.length === 1 ? "file" : "files"} · <b className="ev__add">+{totals.add}</b> <b className="ev__del">−{totals.del}</b>
                </div>
                <ul className="ei-filelist">
                  {files.map((f) => {
                    const slash = f.path.lastIndexOf("/");
                    const label = (
                      <>
                        <span className={`ei-mark ei-mark--${f.status}`}>{f.status.charAt(0).toUpperCase()}</span>
                        <span className="ei-filelist__dir">{slash >= 0 ? f.path.slice(0, slash + 1) : ""}</span>
                        <span>{f.path.slice(slash + 1)}</span>
                        <span className="ei-filelist__counts">
                          <b className="ev__add">+{f.additions}</b> <b className="ev__del">−{f.deletions}</b>
                        </span>
                      </>
                    );
                    return (
                      <li key={f.path}>
                        {f.patch ? (
                          <button type="button" className="ei-filelist__file" title="Go to its changes" onClick={() => openDiff(f.path)}>
                            {label}
                          </button>
                        ) : (
                          <button type="button" className="ei-filelist__file" title={`Open on ${hostLabel}`} disabled={!f.url} onClick={() => f.url && window.open(f.url, "_blank", "noopener")}>
                            {label}
                          </button>
                        )}
                      </li>
                    );
                  })}
                </ul>
                {load.truncated ? (
                  <p className="qv-bk-hint">
                    {hostLabel} lists the first {files.length} files here: open it on {hostLabel} for the rest.
                  </p>
                ) : null}
                {withoutDiff.length ? (
                  <p className="qv-bk-hint">
                    {load.files || withDiff.length
                      ? `Some files have no diff here (too long, or binary): they open on ${hostLabel}.`
                      : `This server doesn't send diffs yet: each file opens on ${hostLabel}.`}
                  </p>
                ) : null}
                {withDiff.map((f) => (
                  <details
                    key={f.path}
                    className="ei-diff"
                    open={open.has(f.path)}
                    ref={(node) => {
                      if (node) diffRefs.current.set(f.path, node);
                      else diffRefs.current.delete(f.path);
                    }}
                    onToggle={(e) => {
                      const isOpen = (e.currentTarget as HTMLDetailsElement).open;
                      setOpen((now) => {
                        if (now.has(f.path) === isOpen) return now;
                        const next = new Set(now);
                        if (isOpen) next.add(f.path);
                        else next.delete(f.path);
                        return next;
                      });
                    }}
                  >
                    <summary aria-label={`Diff of ${f.path}`}>
                      <code>{f.path}</code> <b className="ev__add">+{f.additions}</b> <b className="ev__del">−{f.deletions}</b>
                      {f.url ? (
                        <a href={f.url} target="_blank" rel="noreferrer" aria-label={`Open ${f.path} on ${hostLabel}`}>
                          <Icon name="external-link" size={12} />
                        </a>
                      ) : null}
                    </summary>
                    {open.has(f.path) ? <Patch patch={f.patch!} /> : null}
                  </details>
                ))}
              </>
            )}
          </div>
        )}
      </div>
      <div className="ei-foot">
        <span className="qv-bk-hint">Changes happen on {hostLabel}</span>
        {hasActions ? <MessageBlocks message={message} only={["actions"]} bare /> : null}
      </div>
    </aside>
  );
}
