import type { Message } from "../../api/types";
import { firstName, formatWhen } from "../../lib/format";
import { jumpToMessage } from "../../lib/shell";
import { renderMarkdown } from "../../markdown";
import { Badge, Button } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { periodSpan } from "./standInRules";
import "./premade.css";

interface DigestItem {
  messageId: string;
  roomId: string;
  parentId: string | null;
  askedBy: string;
  where: string;
  at: string;
  outcome: string;
  question: string;
  answer: string | null;
}

const DIGEST_OUTCOMES: Readonly<Record<string, { label: string; tone: string }>> = {
  answered: { label: "Replied", tone: "ok" },
  away_note: { label: "Away note", tone: "info" },
  skipped: { label: "Stayed out", tone: "muted" },
  failed: { label: "Couldn't reply", tone: "danger" },
  blocked: { label: "Held back", tone: "danger" },
};

export function digestOutcome(outcome: string): { label: string; tone: string } {
  return DIGEST_OUTCOMES[outcome] ?? { label: outcome.replace(/_/g, " "), tone: "info" };
}

/** "in your DM" when the place is a DM with the asker, else "in <where>". */
export function digestPlace(where: string, askerFirst: string): string {
  return where === `a DM with ${askerFirst}` ? "in your DM" : `in ${where}`;
}

/** The summary a stand-in posts in its owner's chat after a time it stood in. */
export function StandInDigestCard({ message }: { message: Message }) {
  const ws = useWorkspace();
  const digest = (message.system as { digest?: { from: string; to: string; items: DigestItem[] } } | undefined)?.digest;
  if (!digest) return message.body?.trim() ? <p className="qv-digest__plain">{message.body}</p> : null;
  const body = (message.body ?? "").replace(/^While you were away I/, "I");
  return (
    <section className="qv-digest" aria-label="While you were away">
      <h4 className="qv-digest__title">While you were away</h4>
      <p className="qv-digest__range">{periodSpan(new Date(digest.from), new Date(digest.to))}</p>
      {body ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(body) }} /> : null}
      <ul className="qv-digest__items">
        {digest.items.map((item) => {
          const first = firstName(ws.displayName(item.askedBy));
          const outcome = digestOutcome(item.outcome);
          return (
            <li key={item.messageId} className="qv-digest__item">
              <div className="qv-digest__meta">
                <strong>{first}</strong> {digestPlace(item.where, first)} · {formatWhen(item.at)} <Badge tone={outcome.tone}>{outcome.label}</Badge>
              </div>
              <p className="qv-digest__question">“{item.question}”</p>
              {item.answer ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(item.answer) }} /> : null}
              <Button size="sm" variant="ghost" onClick={() => jumpToMessage({ roomId: item.roomId, messageId: item.messageId, parentId: item.parentId })}>
                Open
              </Button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
