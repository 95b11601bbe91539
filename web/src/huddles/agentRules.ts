/* When an agent in a huddle is being spoken to, who spoke, and what it is told. */

import type { VoiceCallAction } from "../voice/voiceApi";

export interface AgentNames {
  name: string;
  handle: string;
}

const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

function candidates(agent: AgentNames): string[] {
  const name = agent.name.trim();
  const handle = agent.handle.replace(/^@/, "");
  const list = [name, name.split(/\s+/)[0] ?? "", handle, handle.replace(/[-_.]+/g, " ")].map((c) => c.trim().toLowerCase());
  return [...new Set(list)].filter((c) => c.length >= 2);
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Whether the text says the agent's name (or handle) as a whole word, in any script. */
export function mentionsAgent(text: string, agent: AgentNames): boolean {
  const lower = text.toLowerCase();
  for (const candidate of candidates(agent)) {
    const pattern = new RegExp(candidate.split(/\s+/).map(escape).join("\\s+"), "gu");
    for (let match = pattern.exec(lower); match; match = pattern.exec(lower)) {
      const before = lower.slice(0, match.index);
      const after = lower.slice(match.index + match[0].length);
      const prev = [...before].pop() ?? "";
      const next = [...after][0] ?? "";
      if (!(prev && LETTER_OR_DIGIT.test(prev)) && !(next && LETTER_OR_DIGIT.test(next))) return true;
      if (match[0].length === 0) pattern.lastIndex++;
    }
  }
  return false;
}

export type TurnKind = "asked" | "named" | "follow-up" | null;

export const ASK_FOR_MS = 30_000;
const ASK_BEFORE_MS = 1500;
const FOLLOW_UP_MS = 8000;

export interface TurnFacts {
  text: string;
  agent: AgentNames;
  otherAgents: AgentNames[];
  startedAt: number;
  askedAt: number | null;
  talkingAtStart: boolean;
  spokeAt: number | null;
}

/** Whether a finished utterance is meant for the agent, and why. */
export function classifyTurn(f: TurnFacts): TurnKind {
  if (!f.text.trim()) return null;
  if (f.askedAt !== null && f.startedAt <= f.askedAt + ASK_FOR_MS && f.startedAt >= f.askedAt - ASK_BEFORE_MS) return "asked";
  if (mentionsAgent(f.text, f.agent)) return "named";
  if (f.otherAgents.some((other) => mentionsAgent(f.text, other))) return null;
  if (f.talkingAtStart || (f.spokeAt !== null && f.startedAt - f.spokeAt <= FOLLOW_UP_MS && f.startedAt >= f.spokeAt - FOLLOW_UP_MS)) return "follow-up";
  return null;
}

const TRAIL_KEEP_MS = 120_000;

/** Who was speaking when: marks of the identities speaking, kept two minutes. */
export class SpeakerTrail {
  private marks: { at: number; ids: string[] }[] = [];

  mark(ids: string[], at: number): void {
    const last = this.marks[this.marks.length - 1];
    if (last && last.ids.join("\n") === ids.join("\n")) return;
    this.marks.push({ at, ids: [...ids] });
    while (this.marks.length > 2 && at - this.marks[1]!.at > TRAIL_KEEP_MS) this.marks.shift();
  }

  /** The speaker nearest to a time: within 1.5 s before a span or 2.5 s after it. */
  who(t: number): string | null {
    let best: { distance: number; id: string } | null = null;
    this.marks.forEach((mark, i) => {
      if (!mark.ids.length) return;
      const end = this.marks[i + 1]?.at ?? Infinity;
      const distance = t < mark.at ? mark.at - t : t > end ? t - end : 0;
      const limit = t < mark.at ? 1500 : 2500;
      if (distance > limit) return;
      if (!best || distance < best.distance) best = { distance, id: mark.ids[0]! };
    });
    return (best as { id: string } | null)?.id ?? null;
  }

  size(): number {
    return this.marks.length;
  }
}

const cut = (text: string, n: number) => (text.length > n ? text.slice(0, n) : text);
const quoted = (request: string) => `"${cut(request, 200)}"`;

/** What the agent is told when handed work changes status; null when nothing is worth telling. */
export function workUpdateNote(agentName: string, action: Pick<VoiceCallAction, "request" | "status" | "result" | "error">, toldBefore: boolean): string | null {
  const q = quoted(action.request);
  if (action.status === "done") {
    return `${agentName} finished ${q}. Its answer: ${action.result ? cut(action.result, 1500) : "(nothing)"}\nSay the gist in a sentence or two of plain speech, to whoever asked. The full answer is in the huddle's thread.`;
  }
  if (action.status === "failed") return `${agentName} couldn't finish ${q}: ${action.error || "it stopped"}. Say so briefly.`;
  if (action.status === "approval" && toldBefore) return `${q} is waiting for approval before ${agentName} starts. Say so briefly.`;
  return null;
}

/** What the agent is told when people join or leave; null when nobody did. */
export function peopleChangeNote(before: string[], now: string[], nameOf: (id: string) => string): string | null {
  const joined = now.filter((id) => !before.includes(id));
  const left = before.filter((id) => !now.includes(id));
  if (!joined.length && !left.length) return null;
  const names = (ids: string[]) => ids.map(nameOf).join(", ");
  const parts: string[] = [];
  if (joined.length) parts.push(`${names(joined)} joined the huddle.`);
  if (left.length) parts.push(`${names(left)} left.`);
  parts.push(now.length ? `In it now: ${names(now)}.` : "Nobody else is in it now.");
  return parts.join(" ");
}

/** The sentence for the note an agent gets about who spoke to it. */
export function turnNote(kind: Exclude<TurnKind, null>, speaker: string | null): string {
  if (kind === "asked") return `${speaker ?? "Someone in the huddle"} pressed Ask: that was meant for you. Answer them.`;
  if (kind === "named") return `That was ${speaker ?? "someone in the huddle"}. They said your name: answer if they're talking to you, otherwise call stay_quiet.`;
  return `That was ${speaker ?? "someone in the huddle"}, right after you spoke. Answer only if it was meant for you; otherwise call stay_quiet.`;
}

/** An agent id as the Ask message may carry it. */
export const isAgentIdText = (value: unknown): value is string => typeof value === "string" && /^[0-9a-fA-F-]{36}$/.test(value);

/** "A, B and C" */
function andNames(names: string[]): string {
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

export const MAX_HUDDLE_AGENTS = 3;
export const tooManyAgents = (names: string[]) => `${andNames(names)} are in this huddle. A huddle has up to 3 agents at a time: remove one to add another.`;
