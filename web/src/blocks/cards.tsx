/* Relay cards and event cards. */
import type { ReactNode } from "react";
import type { Message } from "../api/types";
import { formatClock } from "../lib/format";
import { ownValue } from "../lib/outside";
import { Icon, type IconName } from "../ui";
import { cardHasBody, list, record, safeLink, safeTone, text, type Json, type MessageBlock } from "./model";

const KIND_ICONS: Record<string, IconName> = {
  issue: "circle-dot",
  pull: "git-pull-request",
  merge: "git-merge",
  commit: "git-commit",
  branch: "git-branch",
  release: "tag",
  deploy: "rocket",
  run: "workflow",
  comment: "message-square",
  review: "message-square-reply",
  check: "circle-check",
  alert: "triangle-alert",
  bug: "bug",
  bell: "bell",
  calendar: "calendar",
  file: "file-text",
  link: "link",
  person: "user",
  star: "star",
  info: "info",
};

function kindIcon(kind: unknown): IconName {
  return ownValue(KIND_ICONS, kind) ?? "circle-dot";
}

const EVENT_TONES = new Set(["neutral", "success", "danger", "warning", "merged", "info"]);
const TONE_CLASS: Record<string, string> = {
  neutral: "off",
  note: "off",
  info: "info",
  tip: "merged",
  merged: "merged",
  success: "ok",
  danger: "bad",
  warning: "wait",
};

function toneClass(tone: unknown): string {
  return ownValue(TONE_CLASS, tone) || "off";
}


/** The event block a relay card stands for. */
export function cardToEventBlock(card: Json): MessageBlock {
  const state = record(card.state);
  const raw = text(state?.tone) || text(card.tone) || "neutral";
  const tone = EVENT_TONES.has(raw) ? raw : "neutral";
  const block: MessageBlock = { type: "event", icon: card.icon, tone, title: text(card.title) || text(card.eyebrow) || "Update", url: card.url };
  if (state) block.status = { label: text(state.label), tone: state.tone };
  if (card.eyebrow && card.title) block.source = card.eyebrow;
  if (list(card.meta).length) block.meta = card.meta;
  if (card.body) block.body = card.body;
  if (list(card.items).length) block.items = card.items;
  if (card.code) block.log = card.code;
  return block;
}

export { selectEventCard, useSelectedEventCard } from "./selection";
import { selectEventCard, useSelectedEventCard } from "./selection";

// ---- drawing ----

/** Text between backticks shows as code. */
export function EventTitle({ title, source }: { title: string; source?: string }) {
  const src = source ?? "";
  if (/branch (created|deleted)/i.test(src) && !/\s/.test(title)) return <code>{title}</code>;
  const push = /· push$/.test(src.trim()) ? / to (\S+)$/.exec(title) : null;
  if (push) {
    return (
      <>
        {title.slice(0, push.index)} to <code>{push[1]}</code>
      </>
    );
  }
  const parts = title.split(/(`[^`]+`)/g);
  return (
    <>
      {parts.map((part, i) => (part.length > 2 && part.startsWith("`") && part.endsWith("`") ? <code key={i}>{part.slice(1, -1)}</code> : <span key={i}>{part}</span>))}
    </>
  );
}

/** One meta entry: refs as code, signed numbers in add or delete colours. */
function MetaEntry({ entry }: { entry: unknown }) {
  const e = record(entry);
  const value = e ? text(e.text) : text(entry);
  if (e?.code) {
    const pair = value.split("→").map((s) => s.trim());
    if (pair.length === 2) {
      return (
        <span className="ev__meta">
          <code>{pair[0]}</code> <span aria-label="into">→</span> <code>{pair[1]}</code>
        </span>
      );
    }
    return (
      <span className="ev__meta">
        <code>{value}</code>
      </span>
    );
  }
  const pieces = value.split(/((?:^|(?<=\s))[+\-−]\d+(?=\s|$))/g);
  return (
    <span className="ev__meta">
      {pieces.map((piece, i) => {
        if (/^[+]\d+$/.test(piece)) return <b key={i} className="ev__add">{piece}</b>;
        if (/^[-−]\d+$/.test(piece)) return <b key={i} className="ev__del">{piece.replace(/^-/, "−")}</b>;
        return <span key={i}>{piece}</span>;
      })}
    </span>
  );
}

export function CommitItems({ items }: { items: unknown }) {
  const rows = list(items).map(record).filter((i): i is Json => Boolean(i));
  if (rows.length === 0) return null;
  return (
    <ul className="ev__items">
      {rows.map((item, i) => {
        const url = safeLink(item.url);
        const label = text(item.label);
        return (
          <li key={i}>
            {label ? url ? <a href={url} target="_blank" rel="noreferrer"><code>{label}</code></a> : <code>{label}</code> : null}{" "}
            {!label && url ? <a href={url} target="_blank" rel="noreferrer">{text(item.text)}</a> : text(item.text)}
          </li>
        );
      })}
    </ul>
  );
}

export function EventCard({ block, selected: isSelected, onDetails, after }: { block: MessageBlock; selected: boolean; onDetails?: () => void; after?: ReactNode }) {
  const tone = toneClass(block.tone);
  const status = record(block.status);
  const url = safeLink(block.url);
  const title = text(block.title) || "Update";
  const time = typeof block.time === "string" && !Number.isNaN(Date.parse(block.time)) ? formatClock(new Date(block.time)) : "";
  return (
    <div className={`ev ev--${tone}${isSelected ? " ev--selected" : ""}`}>
      <div className="ev__line">
        <Icon name={kindIcon(block.icon)} size={14} />
        <span className="ev__title">
          {url ? (
            <a href={url} target="_blank" rel="noreferrer" title={title.replace(/`/g, "")}>
              <EventTitle title={title} source={text(block.source)} />
            </a>
          ) : (
            <EventTitle title={title} source={text(block.source)} />
          )}
        </span>
        {status?.label ? <span className={`ev__pill ev__pill--${toneClass(status.tone ?? block.tone)}`}>{text(status.label)}</span> : null}
        {time ? <span className="ev__time">{time}</span> : null}
      </div>
      <div className="ev__line ev__line--meta">
        {block.source ? <span className="ev__source">{text(block.source)}</span> : null}
        {list(block.meta).map((entry, i) => (
          <MetaEntry key={i} entry={entry} />
        ))}
        {onDetails ? (
          <button type="button" className="ev__details" aria-expanded={isSelected} onClick={onDetails}>
            View details <Icon name="chevron-right" size={12} />
          </button>
        ) : null}
      </div>
      <CommitItems items={block.items} />
      {after}
    </div>
  );
}

/** The event block inside `MessageBlocks`. */
export function EventBlockView({ block, message, canInspect }: { block: MessageBlock; message: Message; canInspect: boolean }) {
  const current = useSelectedEventCard();
  const isSelected = current?.messageId === message.id;
  return (
    <EventCard
      block={block}
      selected={isSelected}
      onDetails={canInspect ? () => selectEventCard(isSelected ? null : { roomId: message.roomId, messageId: message.id }) : undefined}
    />
  );
}

function Clamped({ children, className }: { children: ReactNode; className: string }) {
  return <div className={className}>{children}</div>;
}

/** A relay's card: detailed with a body, else compact. */
export function BotCard({ card }: { card: unknown }) {
  const c = record(card);
  if (!c) return null;
  const state = record(c.state);
  const tone = safeTone(c.tone ?? state?.tone);
  const url = safeLink(c.url);
  const title = text(c.title);
  const links = list(c.links).map(record).filter((l): l is Json => Boolean(l));
  const fields = list(c.fields).map(record).filter((f): f is Json => Boolean(f));
  const footer = (
    <>
      {fields.length > 0 ? (
        <dl className="qv-botcard__fields">
          {fields.map((field, i) => (
            <div key={i} className={field.short ? "qv-botcard__field qv-botcard__field--short" : "qv-botcard__field"}>
              <dt>{text(field.title)}</dt>
              <dd>{text(field.value)}</dd>
            </div>
          ))}
        </dl>
      ) : null}
      {links.length > 0 || c.context ? (
        <div className="qv-botcard__foot">
          {links.map((link, i) => {
            const href = safeLink(link.url);
            return href ? (
              <a key={i} href={href} target="_blank" rel="noreferrer">
                {text(link.label) || href} <Icon name="external-link" size={12} />
              </a>
            ) : (
              <span key={i}>{text(link.label)}</span>
            );
          })}
          {c.context ? <span className="qv-bk-hint">{text(c.context)}</span> : null}
        </div>
      ) : null}
    </>
  );
  const titleNode = title ? (
    url ? (
      <a href={url} target="_blank" rel="noreferrer" title={title}>
        {title}
      </a>
    ) : (
      title
    )
  ) : null;
  if (!cardHasBody(c)) {
    return (
      <div className={`qv-botcard qv-botcard--${tone}`}>
        {titleNode ? <div className="qv-botcard__title">{titleNode}</div> : null}
        {footer}
      </div>
    );
  }
  return (
    <div className={`qv-botcard qv-botcard--detailed qv-botcard--${tone}`}>
      {c.eyebrow || state ? (
        <div className="qv-botcard__head">
          {c.icon ? <Icon name={kindIcon(c.icon)} size={14} /> : null}
          {c.eyebrow ? <span>{text(c.eyebrow)}</span> : null}
          {state ? <span className={`qv-bk-pill qv-bk-pill--${safeTone(state.tone)}`}>{text(state.label)}</span> : null}
        </div>
      ) : null}
      {titleNode ? <div className="qv-botcard__title">{titleNode}</div> : null}
      {list(c.meta).length > 0 ? (
        <div className="qv-botcard__meta">
          {list(c.meta).map((entry, i) => (
            <MetaEntry key={i} entry={entry} />
          ))}
        </div>
      ) : null}
      {c.body ? <Clamped className="qv-botcard__body">{text(c.body)}</Clamped> : null}
      <CommitItems items={c.items} />
      {c.code ? <pre className="qv-botcard__code">{text(c.code)}</pre> : null}
      {footer}
    </div>
  );
}
