/* Blocks that only show content. */
import { useState, type ReactNode } from "react";
import { copyText, openExternal } from "../lib/shell";
import { ownValue } from "../lib/outside";
import { renderMarkdown } from "../markdown";
import { Avatar, Icon, useToast, type IconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { BlockElement } from "./elements";
import { blockIdAt, list, record, safeLink, safePicture, safeTone, safeWidth, text, type BlockElementSpec, type MessageBlock } from "./model";

type Props = { block: MessageBlock; id: string; draw: (block: MessageBlock, id: string) => ReactNode };

export function Md({ source, className }: { source: unknown; className?: string }) {
  const body = text(source);
  if (!body) return null;
  return <div className={className ? `qv-md ${className}` : "qv-md"} dangerouslySetInnerHTML={{ __html: renderMarkdown(body) }} />;
}

const CALLOUT_ICONS: Record<string, IconName> = {
  info: "info",
  tip: "lightbulb",
  success: "circle-check",
  warning: "triangle-alert",
  danger: "circle-alert",
  note: "file-text",
  neutral: "info",
  merged: "git-merge",
};

function Callout({ block }: { block: MessageBlock }) {
  const tone = safeTone(block.tone, "info");
  const title = text(block.title);
  const [open, setOpen] = useState(!block.collapsed);
  const icon = (typeof block.icon === "string" && (block.icon as IconName)) || ownValue(CALLOUT_ICONS, tone) || "info";
  const shown = open || !title;
  return (
    <div className={`qv-bk-callout qv-bk-callout--${tone}`} style={{ ["--bk-tone" as string]: `var(--bk-${tone})` }}>
      <Icon name={icon} size={16} />
      <div className="qv-bk-callout__body">
        {title ? (
          block.collapsed ? (
            <button type="button" className="qv-bk-callout__toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
              <Icon name={open ? "chevron-down" : "chevron-right"} size={14} /> {title}
            </button>
          ) : (
            <div className="qv-bk-title">{title}</div>
          )
        ) : null}
        {shown ? <Md source={block.text} /> : null}
      </div>
    </div>
  );
}

function CodeBlockView({ block }: { block: MessageBlock }) {
  const toast = useToast();
  const code = text(block.code);
  const lines = code.split("\n");
  const limit = Number(block.lines) > 0 ? Number(block.lines) : 12;
  const [all, setAll] = useState(false);
  const cut = !all && lines.length > limit;
  const shown = cut ? lines.slice(-limit).join("\n") : code;
  const head = [text(block.filename), text(block.language)].filter(Boolean).join(" · ") || "code";
  return (
    <div className="qv-bk-code">
      <div className="qv-bk-code__bar">
        <span>{head}</span>
        <button
          type="button"
          className="qv-bk-link"
          onClick={() => void copyText(code).then((ok) => toast(ok ? "Copied" : "Couldn't copy", ok ? undefined : { tone: "danger" }))}
        >
          Copy
        </button>
      </div>
      <pre className={block.wrap ? "qv-bk-code__pre qv-bk-code__pre--wrap" : "qv-bk-code__pre"}>{shown}</pre>
      {cut ? (
        <button type="button" className="qv-bk-link" onClick={() => setAll(true)}>
          Show all {lines.length} lines
        </button>
      ) : null}
    </div>
  );
}

const STEP_DOTS: Record<string, string> = { done: "✓", failed: "✕", skipped: "–" };

function StepsBlock({ block }: { block: MessageBlock }) {
  return (
    <ol className="qv-bk-steps" aria-label={text(block.title) || "Steps"}>
      {list(block.steps)
        .map(record)
        .filter((s): s is Record<string, unknown> => Boolean(s))
        .map((step, index) => (
          <li key={index} className={`qv-bk-steps__step qv-bk-steps__step--${safeTone(step.state, "waiting")}`}>
            <span className="qv-bk-steps__dot" aria-hidden="true">
              {ownValue(STEP_DOTS, step.state) ?? ""}
            </span>
            <span>{text(step.label)}</span>
            {step.detail ? <span className="qv-bk-hint"> {text(step.detail)}</span> : null}
          </li>
        ))}
    </ol>
  );
}

function FactsBlock({ block }: { block: MessageBlock }) {
  return (
    <dl className="qv-bk-facts">
      {list(block.facts)
        .map(record)
        .filter((f): f is Record<string, unknown> => Boolean(f))
        .map((fact, index) => (
          <div key={index} className="qv-bk-facts__row">
            <dt>{text(fact.label)}</dt>
            <dd>
              <Md source={fact.value} />
            </dd>
          </div>
        ))}
    </dl>
  );
}

function LinkCard({ block }: { block: MessageBlock }) {
  const url = safeLink(block.url);
  const image = safePicture(block.image);
  const body = (
    <>
      {image ? <img src={image} alt="" loading="lazy" className="qv-bk-linkcard__img" /> : null}
      <span className="qv-bk-linkcard__text">
        {block.site ? <span className="qv-bk-hint">{text(block.site)}</span> : null}
        <span className="qv-bk-title">{text(block.title) || text(block.url)}</span>
        {block.description ? <span className="qv-bk-hint">{text(block.description)}</span> : null}
      </span>
    </>
  );
  return url ? (
    <button type="button" className="qv-bk-linkcard" onClick={() => void openExternal(url)}>
      {body}
    </button>
  ) : (
    <div className="qv-bk-linkcard">{body}</div>
  );
}

function ContextLine({ block }: { block: MessageBlock }) {
  const ws = useWorkspace();
  return (
    <div className="qv-bk-context">
      {list(block.elements)
        .map(record)
        .filter((e): e is Record<string, unknown> => Boolean(e))
        .map((element, index) => {
          if (element.type === "image") {
            const src = safePicture(element.url);
            return src ? <img key={index} src={src} alt={text(element.alt)} className="qv-bk-context__img" /> : null;
          }
          if (typeof element.member === "string") {
            const person = ws.member(element.member);
            return (
              <span key={index} className="qv-bk-chip">
                <Avatar name={person?.displayName ?? "?"} handle={person?.handle} size={16} memberId={element.member} />
                {person ? person.displayName : "Someone"}
              </span>
            );
          }
          return <span key={index}>{text(element.text)}</span>;
        })}
    </div>
  );
}

function DiffView({ diff, filename }: { diff: string; filename?: string }) {
  return (
    <div className="qv-bk-diff">
      {filename ? <div className="qv-bk-diff__file">{filename}</div> : null}
      <pre>
        {diff.split("\n").map((line, index) => {
          const kind = line.startsWith("@@") ? "hunk" : line.startsWith("+") ? "add" : line.startsWith("-") ? "del" : "ctx";
          return (
            <div key={index} className={`qv-bk-diff__line qv-bk-diff__line--${kind}`}>
              {line || "\u00a0"}
            </div>
          );
        })}
      </pre>
    </div>
  );
}

export const CONTENT_TYPES = new Set([
  "header", "section", "context", "divider", "columns", "callout", "quote", "code", "list", "details",
  "facts", "status", "steps", "image", "gallery", "video", "file", "link", "person", "room", "diff",
]);

/** Draws a content block. */
export function ContentBlock({ block, id, draw }: Props): ReactNode {
  const ws = useWorkspace();
  switch (block.type) {
    case "header":
      return <h3 className="qv-bk-header">{text(block.text)}</h3>;
    case "section": {
      const accessory = record(block.accessory);
      const picture = accessory?.type === "image" ? safePicture(accessory.url) : null;
      return (
        <div className="qv-bk-section">
          <div className="qv-bk-section__main">
            <Md source={block.text} />
            {list(block.fields).length > 0 ? (
              <div className="qv-bk-section__fields">
                {list(block.fields)
                  .map(record)
                  .filter((f): f is Record<string, unknown> => Boolean(f))
                  .map((field, index) => (
                    <div key={index}>
                      <div className="qv-bk-hint">{text(field.label)}</div>
                      <Md source={field.value} />
                    </div>
                  ))}
              </div>
            ) : null}
          </div>
          {accessory ? (
            accessory.type === "image" ? (
              picture ? <img className="qv-bk-section__img" src={picture} alt={text(accessory.alt)} /> : null
            ) : (
              <BlockElement element={accessory as BlockElementSpec} blockId={id} />
            )
          ) : null}
        </div>
      );
    }
    case "context":
      return <ContextLine block={block} />;
    case "divider":
      return <hr className="qv-bk-divider" />;
    case "columns": {
      const columns = list(block.columns).map(record).filter((c): c is Record<string, unknown> => Boolean(c));
      return (
        <div className="qv-bk-columns" style={{ gridTemplateColumns: columns.map((c) => `${safeWidth(c.width)}fr`).join(" ") }}>
          {columns.map((column, c) => (
            <div key={c} className="qv-bk-columns__col">
              {list<MessageBlock>(column.blocks)
                .filter((b) => record(b) && typeof b.type === "string")
                .map((inner, index) => {
                  const innerId = blockIdAt(inner, index, { id, column: c });
                  return <div key={innerId}>{draw(inner, innerId)}</div>;
                })}
            </div>
          ))}
        </div>
      );
    }
    case "callout":
      return <Callout block={block} />;
    case "quote":
      return (
        <blockquote className="qv-bk-quote">
          <Md source={block.text} />
          {block.cite ? <cite>{text(block.cite)}</cite> : null}
        </blockquote>
      );
    case "code":
      return <CodeBlockView block={block} />;
    case "list": {
      const items = list(block.items).map((item, index) => (
        <li key={index}>
          <Md source={item} />
        </li>
      ));
      return block.style === "number" ? <ol className="qv-bk-list">{items}</ol> : <ul className="qv-bk-list">{items}</ul>;
    }
    case "details":
      return (
        <details className="qv-bk-details">
          <summary>{text(block.summary)}</summary>
          {list<MessageBlock>(block.blocks)
            .filter((b) => record(b) && typeof b.type === "string")
            .map((inner, index) => {
              const innerId = blockIdAt(inner, index, { id });
              return <div key={innerId}>{draw(inner, innerId)}</div>;
            })}
        </details>
      );
    case "facts":
      return <FactsBlock block={block} />;
    case "status":
      return (
        <div className="qv-bk-status">
          {list(block.items)
            .map(record)
            .filter((i): i is Record<string, unknown> => Boolean(i))
            .map((item, index) => (
              <span key={index} className={`qv-bk-pill qv-bk-pill--${safeTone(item.tone)}`}>
                {text(item.label)}
              </span>
            ))}
        </div>
      );
    case "steps":
      return <StepsBlock block={block} />;
    case "image": {
      const src = safePicture(block.url);
      if (!src) return block.alt ? <div className="qv-bk-hint">{text(block.alt)}</div> : null;
      return (
        <figure className="qv-bk-image">
          <img src={src} alt={text(block.alt)} loading="lazy" width={Number(block.width) || undefined} height={Number(block.height) || undefined} />
          {block.title ? <figcaption className="qv-bk-hint">{text(block.title)}</figcaption> : null}
        </figure>
      );
    }
    case "gallery":
      return (
        <div className="qv-bk-gallery">
          {list(block.images)
            .map(record)
            .map((image, index) => {
              const src = safePicture(image?.url);
              return src ? <img key={index} src={src} alt={text(image?.alt)} loading="lazy" /> : null;
            })}
        </div>
      );
    case "video": {
      const src = safeLink(block.url);
      if (!src) return null;
      return <video className="qv-bk-video" src={src} poster={safePicture(block.poster) ?? undefined} controls title={text(block.title) || undefined} />;
    }
    case "file":
      return <div className="qv-bk-hint">A file</div>;
    case "link":
      return <LinkCard block={block} />;
    case "person": {
      const person = ws.member(text(block.member));
      return (
        <span className="qv-bk-chip">
          <Avatar name={person?.displayName ?? "?"} handle={person?.handle} size={28} memberId={text(block.member)} />
          {person ? person.displayName : "Someone who left"}
        </span>
      );
    }
    case "room": {
      const room = ws.rooms.find((r) => r.id === block.room);
      return (
        <span className="qv-bk-chip">
          <Icon name="hash" size={14} />
          {room ? room.name : "a room"}
        </span>
      );
    }
    case "diff":
      return <DiffView diff={text(block.diff)} filename={text(block.filename) || undefined} />;
    default:
      return null;
  }
}
