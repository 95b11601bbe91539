/* What the event inspector reads out of an event: its source, meta, reviewers, checks, patches and log. */
import { list, record, safeLink, text, type Json, type MessageBlock } from "./model";

export type Host = "github" | "bitbucket";

export function hostOf(bot: unknown): Host | null {
  const kind = text(record(bot)?.kind);
  return kind === "github" || kind === "bitbucket" ? kind : null;
}

export function hostName(host: Host | null): string {
  return host === "bitbucket" ? "Bitbucket" : "GitHub";
}

export interface SourceParts {
  repository: string;
  number: string;
  kindWord: string;
}

/** "<repository> · <kind words> #<number>"; the number falls back to the title's. */
export function sourceParts(source: string, title: string): SourceParts {
  const at = source.indexOf(" · ");
  const repository = at >= 0 ? source.slice(0, at).trim() : "";
  const words = at >= 0 ? source.slice(at + 3).trim() : "";
  const number = /#(\d+)/.exec(words)?.[1] ?? /#(\d+)/.exec(title)?.[1] ?? "";
  const kind = words.replace(/#\d+/, "").trim();
  return { repository, number: number ? `#${number}` : "", kindWord: kind ? kind.charAt(0).toUpperCase() + kind.slice(1) : "Update" };
}

const SIGNED = /^[+\-−]\d/;

export interface MetaParts {
  branches: { source: string; target: string } | null;
  byLine: string[];
  author: string | null;
  assignees: string | null;
  labels: string[];
  changes: string | null;
}

export function metaParts(meta: unknown): MetaParts {
  const entries = list(meta).map((entry) => {
    const e = record(entry);
    return { text: e ? text(e.text) : text(entry), code: Boolean(e?.code) };
  });
  const pair = entries.find((e) => e.code && e.text.includes("→"));
  const branches = pair ? { source: pair.text.split("→")[0]!.trim(), target: pair.text.split("→")[1]!.trim() } : null;
  const plain = entries.filter((e) => !e.code).map((e) => e.text.trim());
  const byLine = plain.filter((t) => t && !SIGNED.test(t));
  const author = plain.find((t) => /^by /i.test(t))?.slice(3).trim() ?? null;
  const assignees = plain.find((t) => /^assigned to /i.test(t))?.slice(12).trim() ?? null;
  const labels = plain
    .filter((t) => t && !SIGNED.test(t) && !/^(by |assigned to |push |attempt |push by )/i.test(t))
    .flatMap((t) => t.split(","))
    .map((t) => t.trim())
    .filter(Boolean)
    .slice(0, 12);
  const changes = plain.find((t) => /^\+\d/.test(t)) ?? null;
  return { branches, byLine, author, assignees, labels, changes };
}

type ReviewState = "approved" | "changes" | "waiting";
export interface Reviewer {
  name: string;
  state: ReviewState;
}

export function reviewersFrom(value: string): Reviewer[] {
  const out: Reviewer[] = [];
  for (const part of value.split(" · ").map((p) => p.trim()).filter(Boolean)) {
    const waiting = /^waiting on (.+)$/i.exec(part);
    if (waiting) {
      for (const name of waiting[1]!.split(",").map((n) => n.trim()).filter(Boolean)) out.push({ name, state: "waiting" });
      continue;
    }
    const approved = /^(.+?) approved$/i.exec(part);
    if (approved) {
      out.push({ name: approved[1]!, state: "approved" });
      continue;
    }
    const changes = /^(.+?) asked for changes$/i.exec(part);
    if (changes) out.push({ name: changes[1]!, state: "changes" });
  }
  return out;
}

/** "pushed 3 new commits to main" gives the branch and the count. */
export function pushInfo(title: string): { branch: string; commits: number } | null {
  const found = /pushed (\d+) (?:new )?commits? to (\S+)/i.exec(title);
  return found ? { branch: found[2]!.replace(/`/g, ""), commits: Number(found[1]) } : null;
}

/** Every block of a kind, also inside columns and details. */
export function blocksOfType(blocks: readonly MessageBlock[], type: string): MessageBlock[] {
  const out: MessageBlock[] = [];
  const walk = (items: unknown[]) => {
    for (const raw of items) {
      const block = record(raw) as MessageBlock | null;
      if (!block) continue;
      if (block.type === type) out.push(block);
      if (block.type === "columns") for (const column of list(block.columns)) walk(list(record(column)?.blocks));
      if (block.type === "details") walk(list(block.blocks));
    }
  };
  walk(blocks as unknown[]);
  return out;
}

export interface StepList {
  title: string;
  steps: { label: string; state: string; detail: string }[];
}

export function stepLists(blocks: readonly MessageBlock[]): StepList[] {
  return blocksOfType(blocks, "steps").map((b) => ({
    title: text(b.title),
    steps: list(b.steps)
      .map(record)
      .filter((s): s is Json => Boolean(s))
      .map((s) => ({ label: text(s.label), state: text(s.state) || "waiting", detail: text(s.detail) })),
  }));
}

export interface StateLine {
  text: string;
  tone: "good" | "bad" | "waiting";
}

export function stateLines(reviewers: readonly Reviewer[], steps: readonly StepList[], checksFact: string | null): StateLine[] {
  const lines: StateLine[] = [];
  const approvals = reviewers.filter((r) => r.state === "approved").length;
  if (approvals) lines.push({ text: `${approvals} ${approvals === 1 ? "approval" : "approvals"}`, tone: "good" });
  for (const r of reviewers.filter((r) => r.state === "changes")) lines.push({ text: `${r.name} asked for changes`, tone: "bad" });
  const waiting = reviewers.filter((r) => r.state === "waiting").map((r) => r.name);
  if (waiting.length) lines.push({ text: `Waiting on ${waiting.join(", ")}`, tone: "waiting" });
  const all = steps.flatMap((s) => s.steps);
  const failed = all.filter((s) => s.state === "failed").length;
  if (failed) lines.push({ text: `${failed} failing ${failed === 1 ? "check" : "checks"}`, tone: "bad" });
  else if (steps.length) lines.push({ text: `All ${all.length} checks passed`, tone: "good" });
  else if (checksFact) lines.push({ text: `Checks: ${checksFact}`, tone: /fail/i.test(checksFact) ? "bad" : /running/i.test(checksFact) ? "waiting" : "good" });
  return lines;
}

export interface PullFile {
  path: string;
  status: "added" | "modified" | "removed" | "renamed";
  additions: number;
  deletions: number;
  url: string | null;
  patch: string | null;
}

const fileStatus = (status: string): PullFile["status"] => (status === "added" || status === "removed" || status === "renamed" ? status : "modified");

/** The changed files of a pull request as its host lists them; a file's address is kept only when http(s). */
export function pullFiles(answer: unknown): PullFile[] {
  return list(record(answer)?.files)
    .map(record)
    .filter((f): f is Json => Boolean(f))
    .map((f) => ({
      path: text(f.filename),
      status: fileStatus(text(f.status)),
      additions: Number(f.additions) || 0,
      deletions: Number(f.deletions) || 0,
      url: safeLink(f.blob_url),
      patch: typeof f.patch === "string" && f.patch ? f.patch : null,
    }));
}

/** The changed files an event names itself, with the patches of its diff blocks by file name; addresses as for `pullFiles`. */
export function eventFiles(files: unknown, patches: ReadonlyMap<string, string>): PullFile[] {
  return list(files)
    .map(record)
    .filter((f): f is Json => Boolean(f))
    .map((f) => {
      const path = text(f.path);
      return {
        path,
        status: fileStatus(text(f.status)),
        additions: Number(f.additions) || 0,
        deletions: Number(f.deletions) || 0,
        url: safeLink(f.url),
        patch: patches.get(path) || null,
      };
    });
}

/** The file count: the files, else "in <n> files" from the meta, else 0. */
export function fileCount(files: readonly unknown[], meta: unknown): number {
  if (files.length) return files.length;
  for (const entry of list(meta)) {
    const found = /in ([\d,]+) files?/.exec(record(entry) ? text(record(entry)!.text) : text(entry));
    if (found) return Number(found[1]!.replace(/,/g, ""));
  }
  return 0;
}

export interface PatchRow {
  kind: "hunk" | "add" | "del" | "ctx";
  old: number | null;
  new: number | null;
  sign: string;
  text: string;
}

export function patchRows(patch: string): PatchRow[] {
  const rows: PatchRow[] = [];
  let a = 0;
  let c = 0;
  for (const line of patch.split("\n")) {
    const hunk = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/.exec(line);
    if (hunk) {
      a = Number(hunk[1]);
      c = Number(hunk[2]);
      rows.push({ kind: "hunk", old: null, new: null, sign: "", text: line });
    } else if (line === "…" || line.startsWith("\\")) rows.push({ kind: "hunk", old: null, new: null, sign: "", text: line });
    else if (line.startsWith("+")) rows.push({ kind: "add", old: null, new: c++, sign: "+", text: line.slice(1) });
    else if (line.startsWith("-")) rows.push({ kind: "del", old: a++, new: null, sign: "−", text: line.slice(1) });
    else rows.push({ kind: "ctx", old: a++, new: c++, sign: "", text: line.slice(1) });
  }
  return rows;
}

export function logLines(log: string): { n: number; text: string; bad: boolean }[] {
  const lines = log.replace(/\n$/, "").split("\n").slice(-200);
  return lines.map((line, i) => ({ n: i + 1, text: line, bad: /error|fail|✗|✕|expected|received/i.test(line) }));
}

/** The diffs open at first: the first five files that have one. */
export function initiallyOpen(files: readonly { path: string; patch: string | null }[]): Set<string> {
  return new Set(files.filter((f) => f.patch).slice(0, 5).map((f) => f.path));
}

export function filesPage(url: string | null, host: Host | null): string | null {
  const page = safeLink(url);
  if (!page) return null;
  return `${page.replace(/\/$/, "")}/${host === "bitbucket" ? "diff" : "files"}`;
}
