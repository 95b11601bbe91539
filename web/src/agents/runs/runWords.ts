import type { Run } from "../../api/types";
import type { RunSessionTarget } from "../../computers/sessions";
import { formatDuration, secondsSince } from "../../lib/format";

/* The words and small decisions of run cards, apart from the views so they can be checked alone. */

export type RunDisplayStatus = Run["status"] | "waiting";

export interface RunStepView {
  kind: string;
  text: string;
  /** The step's time from the start of the run, as shown. */
  t: string | null;
}

/** The shown input of a permission request before "Show all". */
export const PERMISSION_INPUT_CHARS = 600;

/** A queued run whose computer is offline shows as waiting for it. */
export function displayStatus(run: Pick<Run, "status" | "waitReason">): RunDisplayStatus {
  return run.status === "queued" && run.waitReason === "computer_offline" ? "waiting" : run.status;
}

/** "89 s" up to 89 seconds, then rounded minutes ("2 min"); never below "0 s". */
export function permissionCountdownText(expiresAt: string | null | undefined, now: number = Date.now()): string {
  const left = expiresAt ? -(secondsSince(expiresAt, now) ?? 0) : 0;
  const seconds = Math.max(0, Math.round(left));
  return seconds >= 90 ? `${Math.round(seconds / 60)} min` : `${seconds} s`;
}

/** "999 tokens", "1.0k tokens", "12k tokens". */
function tokenText(count: number): string {
  if (count < 1000) return `${count} tokens`;
  const thousands = count / 1000;
  return count >= 10000 ? `${Math.round(thousands)}k tokens` : `${thousands.toFixed(1)}k tokens`;
}

interface Usage {
  toolCalls?: number;
  inputTokens?: number;
  outputTokens?: number;
}

function usageOf(run: Run): Usage | undefined {
  return run.usage && typeof run.usage === "object" ? (run.usage as Usage) : undefined;
}

/** The parts of the line under a finished answer: duration, steps and tokens, those that exist. */
export function replyDetailsParts(run: Run): string[] {
  const parts: string[] = [];
  const duration = run.startedAt && run.finishedAt ? secondsSince(run.startedAt, run.finishedAt) : null;
  if (duration !== null) parts.push(formatDuration(duration));
  const usage = usageOf(run);
  const steps = usage?.toolCalls ?? (run.activity ?? []).filter((a) => a.kind === "tool").length;
  if (steps > 0) parts.push(steps === 1 ? "1 step" : `${steps} steps`);
  const tokens = (usage?.inputTokens ?? 0) + (usage?.outputTokens ?? 0);
  if (tokens > 0) parts.push(tokenText(tokens));
  return parts;
}

/** Where the session that ran it can be reached from a terminal, if anywhere. */
export function runSessionTarget(run: Pick<Run, "session" | "status">): RunSessionTarget | undefined {
  const session = run.session;
  if (!session?.workdir) return undefined;
  const runtime = session.runtime || "claude-code";
  if (runtime === "acp") return undefined;
  const answer = (mode: RunSessionTarget["mode"], id: string): RunSessionTarget => ({ mode, id, workdir: session.workdir!, runtime });
  if (session.mode === "visible" && session.shortId) return answer("attach", session.shortId);
  if (session.mode === "visible" && runtime === "codex" && session.sessionId) return answer("attach", session.sessionId);
  if (session.sessionId && run.status !== "running") return answer("resume", session.sessionId);
  return undefined;
}

/** "Maya's laptop" reads "laptop" in a sentence that already says whose it is. */
export function computerShort(name: string | null | undefined): string {
  return (name || "computer").replace(/^.+?['’]s\s+/, "");
}

/** The text of a request without its mentions, cut for the "Ahead of this" line. */
export function aheadText(body: string, limit = 52): string {
  const plain = body.replace(/@[A-Za-z0-9_-]+\s*/gi, "").trim();
  return plain.length > limit ? plain.slice(0, limit) : plain;
}

/** Who decided what happens to an interrupted run. */
export function decidedText(byFirstName: string | null, action: string): string {
  const what = action === "leave" ? "left it as it was" : action === "resume" ? "resumed it" : "started it again";
  return `${byFirstName || "Someone"} ${what}.`;
}

/** The error as the end of a sentence: its first letter lower-cased. */
export function lowerFirst(text: string): string {
  return text ? text.charAt(0).toLowerCase() + text.slice(1) : text;
}

export function runSteps(run: Pick<Run, "activity" | "startedAt">): RunStepView[] {
  return (run.activity ?? []).map((step) => {
    const seconds = run.startedAt ? secondsSince(run.startedAt, step.at) : null;
    return { kind: step.kind, text: step.text, t: seconds === null ? null : formatDuration(seconds) };
  });
}

export interface PhraseInput {
  status: RunDisplayStatus;
  paused?: boolean;
  position?: number | null;
  computerName?: string | null;
  permissionLabel?: string | null;
  attention?: boolean;
  reconnectBy?: string | null;
}

function clockOf(time: string): string {
  return new Date(time).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
}

/** The status phrase of an active card, after the agent's name. */
export function activePhrase(input: PhraseInput): string {
  const computer = input.computerName || "its computer";
  if (input.status === "queued" && input.paused) return "is paused · it starts when resumed";
  if (input.status === "queued") return input.position ? `is queued · ${input.position} ahead` : "is queued";
  if (input.status === "waiting") return `is waiting for ${computer} to come online`;
  if (input.permissionLabel) return input.permissionLabel;
  if (input.attention) return "is waiting for your approval in Claude Code";
  if (input.reconnectBy) return `is working · ${computer} lost the connection; kept until ${clockOf(input.reconnectBy)}`;
  return "is working";
}

/** The sentence of an ended run that didn't succeed. */
export function endedSentence(agentName: string, status: "failed" | "cancelled" | "declined", error?: string | null): string {
  if (status === "cancelled") return `${agentName} was stopped. Nothing after that point was saved.`;
  if (status === "declined") return `${agentName} didn't run: ${error || "its owner declined."} Ask again, or use another agent.`;
  return `${agentName} couldn't finish: ${error || "unknown error"}`;
}

/** The sentence of a run waiting for approval, as the owner (or a backup approver) reads it. */
export function approvalSentence(a: { requester: string; agentName: string; computerShort: string; requestScope: string; asBackup?: boolean; owner: string; why?: string | null }): string {
  const whose = a.asBackup ? `${a.owner}'s` : "your";
  const base = `${a.requester} wants to use ${a.agentName} on ${whose} ${a.computerShort}. It will read ${a.requestScope}.`;
  return a.why ? `${base} ${a.why}` : base;
}

export function approvalWaitSentence(agentName: string, owner: string, why?: string | null): string {
  const base = `${agentName} is waiting for ${owner} to approve this run.`;
  return why ? `${base} ${why}` : base;
}
