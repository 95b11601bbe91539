import { createContext, useContext } from "react";
import type { MemberStatus } from "../api/types";
import { EmojiGlyph } from "../emoji/EmojiGlyph";
import { ownValue } from "../lib/outside";
import { activeStatus, statusSummary } from "./status";
import "./status.css";

/** Member handles to their active statuses; the profile card provider fills it. */
export const MemberStatusContext = createContext<Readonly<Record<string, MemberStatus | null | undefined>>>({});

/** A member's status emoji after their name, with the status as its title; nothing without one. */
export function StatusEmoji({ handle, status }: { handle?: string; status?: MemberStatus | null }) {
  const statuses = useContext(MemberStatusContext);
  const shown = activeStatus(status !== undefined ? status : handle ? ownValue(statuses, handle.toLowerCase()) : null);
  if (!shown?.emoji) return null;
  const summary = statusSummary(shown);
  return (
    <span className="qv-status" role="img" title={summary} aria-label={`Status: ${summary}`}>
      <EmojiGlyph emoji={shown.emoji} />
    </span>
  );
}
