import type { ActionStatus, EndReason } from "./voiceApi";
import type { VoiceCallView } from "./session";
import { formatCallLength } from "./callClock";

export const ACTION_WORDS: Record<ActionStatus, string> = {
  queued: "Waiting its turn",
  approval: "Waiting for approval",
  working: "Working",
  done: "Done",
  failed: "Didn't finish",
};

/** End reasons: the bar's words continue a sentence, the card's stand alone. */
export const END_WORDS: Record<EndReason, { bar: string; card: string }> = {
  hung_up: { bar: "", card: "" },
  time_limit: { bar: "it reached the call limit", card: "Ran out of time" },
  daily_limit: { bar: "you're out of today's call minutes", card: "Out of today's call minutes" },
  lost: { bar: "the connection was lost", card: "The connection was lost" },
  never_connected: { bar: "it didn't connect", card: "Didn't connect" },
  failed: { bar: "the connection failed", card: "The connection failed" },
  voice_off: { bar: "calls were switched off", card: "Calls were switched off" },
};

/** The call bar's status line. */
export function callStatusLine(view: Pick<VoiceCallView, "phase" | "durationSeconds" | "endReason" | "error" | "muted" | "speaking" | "agentName">): string {
  switch (view.phase) {
    case "starting":
      return "Starting the call…";
    case "connecting":
      return "Connecting…";
    case "ending":
      return "Hanging up…";
    case "ended":
      return [
        "Call ended",
        view.durationSeconds !== null && view.durationSeconds !== undefined ? formatCallLength(view.durationSeconds) : "",
        view.endReason ? END_WORDS[view.endReason]?.bar ?? "" : "",
      ]
        .filter(Boolean)
        .join(" · ");
    case "failed":
      return view.error || "The call didn't go through.";
    default:
      if (view.muted) return "You're muted";
      if (view.speaking === "agent") return `${view.agentName} is speaking`;
      if (view.speaking === "caller") return "Listening…";
      return "Live";
  }
}

/** " · 2 min left" once 120 s or less are left, else "". */
export function minutesLeftText(leftSeconds: number): string {
  if (leftSeconds > 120) return "";
  return ` · ${Math.max(0, Math.ceil(leftSeconds / 60))} min left`;
}

/** Actions the bar shows: all not done, and those done under a minute ago. */
export function barActions<T extends { status: string; finishedAt?: string | null }>(actions: readonly T[], now: number): T[] {
  return actions.filter((a) => a.status !== "done" || (a.finishedAt ? now - Date.parse(a.finishedAt) < 60_000 : true));
}
