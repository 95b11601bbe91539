import "./conversations.css";
import { useLayoutEffect, useRef, useState, type FocusEvent, type ReactNode } from "react";
import { landed } from "../workspace/landedAreas";
import { pluralize, stripMeridiem } from "../lib/format";
import { useQuietState } from "../lib/useQuietState";
import { AgentGlyph, Avatar, Badge, BotAvatar, Icon } from "../ui";
import { BODY_CONTENT_CLASS, watchBodySize } from "./bodySize";
import { useMessageParts } from "./host";
import { RowButton } from "./RowButton";
import { ASK_STATUS_WORDS, type Face } from "./rowDecisions";
import "../markdown/markdown.css";

/** A body taller than this folds… */
const FOLD_ABOVE_PX = 520;

export function isFoldable(contentHeight: number): boolean {
  return contentHeight > FOLD_ABOVE_PX;
}

/** The body box: rendered HTML or a card, folded when it is very tall. */
function MessageBody({ html, children }: { html?: string; children?: ReactNode }) {
  const contentRef = useRef<HTMLDivElement>(null);
  const [tall, setTall] = useQuietState(false);
  const [open, setOpen] = useState(false);

  useLayoutEffect(() => {
    const content = contentRef.current;
    if (!content) return undefined;
    const measure = () => setTall(isFoldable(content.scrollHeight));
    measure();
    return watchBodySize(content, measure);
  }, [html, setTall]);

  const folded = tall && !open;
  return (
    <>
      {/* An unfolded body keeps its row in the page, so it is still unfolded when scrolled back to. */}
      <div className={folded ? "qv-body qv-body--folded" : "qv-body"} data-hold={tall && open ? "" : undefined}>
        {html !== undefined ? (
          <div ref={contentRef} className={BODY_CONTENT_CLASS} dangerouslySetInnerHTML={{ __html: html }} />
        ) : (
          <div ref={contentRef} className={BODY_CONTENT_CLASS}>
            {children}
          </div>
        )}
      </div>
      {tall ? (
        <button type="button" className="qv-body__more" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? "Show less" : "Read more"}
        </button>
      ) : null}
    </>
  );
}

interface MessageAuthor {
  name?: string;
  handle?: string;
  kind?: "human" | "agent";
  memberId?: string;
  photo?: string | null;
  /** A relay's kind, for a relay's post. */
  bot?: string;
  /** The relay can be opened. */
  relayId?: string;
}

interface RepliesSummary {
  count: number;
  /** The last reply's time as shown. */
  last?: string;
  faces: readonly Face[];
  open?: boolean;
}

export interface StandInNote {
  first: string;
  awayNote?: boolean;
  onMessageOwner?: () => void;
}

export interface AskLine {
  target: string;
  status: string;
  origin?: string;
  onOrigin?: () => void;
  onTodo?: () => void;
}

export interface MessageViewProps {
  id: string;
  author?: MessageAuthor | null;
  time: string;
  timeTitle?: string;
  sentAt?: string;
  grouped?: boolean;
  /** Rendered body; missing: `children` are the body; empty text: no body. */
  html?: string;
  children?: ReactNode;
  attachments?: ReactNode;
  replies?: RepliesSummary | null;
  onOpenThread?: () => void;
  actions?: ReactNode;
  hoverActions?: ReactNode;
  footer?: ReactNode;
  working?: boolean;
  flash?: boolean;
  command?: string;
  via?: string;
  postedFor?: string;
  standIn?: StandInNote | null;
  ask?: AskLine | null;
  former?: boolean;
  edited?: string;
  editor?: ReactNode;
  observerNote?: { first: string } | null;
}

function Gutter({ author, grouped, time, timeTitle, sentAt, working, standIn }: Pick<MessageViewProps, "author" | "grouped" | "time" | "timeTitle" | "sentAt" | "working" | "standIn">) {
  if (grouped) {
    return (
      <time className="qv-msg__time-ghost" dateTime={sentAt} title={timeTitle}>
        {stripMeridiem(time)}
      </time>
    );
  }
  const name = author?.name ?? "Removed member";
  if (author?.bot !== undefined) {
    const face = <BotAvatar name={name} kind={author.bot} size={36} />;
    if (!author.relayId || !landed("relayCards")) return face;
    return (
      <RowButton className="qv-msg__who" data-relay-id={author.relayId} aria-label={`${name}, a relay`}>
        {face}
      </RowButton>
    );
  }
  const avatar = (
    <Avatar name={name} handle={author?.handle} kind={author?.kind ?? "human"} memberId={author?.memberId} photo={author?.photo} size={36} working={working} />
  );
  if (!author?.handle || !landed("profileCards")) return avatar;
  return (
    <RowButton className={standIn ? "qv-msg__who qv-msg__who--standin" : "qv-msg__who"} data-profile-handle={author.handle} aria-label={`${name}'s profile`}>
      {avatar}
      {standIn ? (
        <span className="qv-msg__standin-mark" aria-hidden="true">
          <AgentGlyph size={11} />
        </span>
      ) : null}
    </RowButton>
  );
}

function Head(props: MessageViewProps) {
  const parts = useMessageParts();
  const { author, observerNote, former, standIn, time, timeTitle, sentAt, edited, command, via, postedFor } = props;
  const name = author?.name ?? "Removed member";
  let who: ReactNode;
  if (observerNote) {
    who = (
      <>
        <span className="qv-msg__author">{`${observerNote.first}'s note`}</span>
        <span className="qv-msg__watching">
          <Icon name="eye" size={13} /> watching
        </span>
      </>
    );
  } else if (author?.bot !== undefined && author.relayId && landed("relayCards")) {
    who = (
      <RowButton className="qv-msg__author qv-msg__author--link" data-relay-id={author.relayId}>
        {name}
      </RowButton>
    );
  } else if (author?.handle && author.kind !== "agent" && author.bot === undefined) {
    who = (
      <>
        {landed("profileCards") ? (
          <RowButton className="qv-msg__author qv-msg__author--link" data-profile-handle={author.handle}>
            {name}
          </RowButton>
        ) : (
          <span className="qv-msg__author">{name}</span>
        )}
        {parts.statusEmoji?.(author.handle)}
      </>
    );
  } else {
    who = <span className="qv-msg__author">{name}</span>;
  }
  return (
    <div className="qv-msg__head">
      {who}
      {author?.kind === "agent" && author.bot === undefined ? <Badge tone="agent">Agent</Badge> : null}
      {author?.bot !== undefined ? <span className="qv-msg__tag">relay</span> : null}
      {former ? (
        <span className="qv-msg__tag" title="They aren't in this workspace. Their name stays on what they wrote.">
          former member
        </span>
      ) : null}
      {standIn ? (
        <span className="qv-msg__tag" title={`${standIn.first} is away. Their stand-in replied for them.`}>
          {`Stand-in for ${standIn.first}`}
        </span>
      ) : null}
      <time className="qv-msg__time" dateTime={sentAt} title={timeTitle}>
        {time}
      </time>
      {edited ? <EditedMark edited={edited} /> : null}
      {command ? (
        <span className="qv-msg__mark" title={`Posted with /${command}`}>
          /{command}
        </span>
      ) : null}
      {via ? (
        <span className="qv-msg__mark" title={`Sent from ${via}, through the Quorvane API`}>
          via {via}
        </span>
      ) : null}
      {postedFor ? (
        <span className="qv-msg__mark" title={`Posted ${postedFor}, when they asked`}>
          {postedFor}
        </span>
      ) : null}
    </div>
  );
}

function EditedMark({ edited }: { edited: string }) {
  return (
    <span className="qv-msg__edited" title={edited}>
      <Icon name="pencil" size={11} /> edited
    </span>
  );
}

function AskLineView({ ask }: { ask: AskLine }) {
  return (
    <div className="qv-askline">
      <span>Question for {ask.target}</span>
      {ask.origin ? (
        <>
          <span aria-hidden="true"> · </span>
          {ask.onOrigin ? (
            <button type="button" className="qv-askline__origin" onClick={ask.onOrigin}>
              {ask.origin}
            </button>
          ) : (
            <span className="qv-askline__origin">{ask.origin}</span>
          )}
        </>
      ) : null}
      {ask.onTodo ? (
        <>
          <span aria-hidden="true"> · </span>
          <button type="button" className="qv-askline__origin" onClick={ask.onTodo}>
            Its to-do
          </button>
        </>
      ) : null}
      <span aria-hidden="true"> · </span>
      <span className={`qv-askline__status qv-askline__status--${ask.status}`}>{ASK_STATUS_WORDS[ask.status] ?? ask.status}</span>
    </div>
  );
}

function RepliesBar({ replies, onOpenThread }: { replies: RepliesSummary; onOpenThread?: () => void }) {
  const open = replies.open ? "Thread open" : "Open thread";
  const count = pluralize(replies.count, "reply", "replies");
  const label = `${open}, ${count}${replies.last ? `, last activity ${replies.last}` : ""}`;
  return (
    <button
      type="button"
      className={replies.open ? "qv-thread-link is-open" : "qv-thread-link"}
      aria-label={label}
      aria-current={replies.open ? "true" : undefined}
      onClick={onOpenThread}
    >
      <span className="qv-thread-link__faces" aria-hidden="true">
        {replies.faces.slice(0, 3).map((face, index) =>
          face.bot !== undefined ? (
            <BotAvatar key={index} name={face.name} kind={face.bot} size={20} />
          ) : face.name ? (
            <Avatar key={index} name={face.name} handle={face.handle} kind={face.kind} memberId={face.memberId} photo={face.photo} size={20} />
          ) : (
            <span key={index} className="qv-thread-link__face-empty" />
          ),
        )}
      </span>
      <span className="qv-thread-link__count">{count}</span>
      {replies.last ? <span className="qv-thread-link__last">last {replies.last}</span> : null}
      <span className="qv-thread-link__open">
        {open}
        <Icon name="chevron-right" size={13} />
      </span>
    </button>
  );
}

/** One message drawn from ready-made parts; MessageRow decides what goes into each. */
export function MessageView(props: MessageViewProps) {
  const { id, grouped, html, children, attachments, replies, onOpenThread, actions, hoverActions, footer, flash, standIn, ask, edited, editor, observerNote, author } = props;
  const [keys, setKeys] = useState(false);
  // A row's bar is made the first time the pointer or the focus comes to the row, and kept from
  // then on (its menus keep their state): in a long list most rows are never hovered, and their
  // bars were most of what drawing a row cost.
  const [barMade, setBarMade] = useState(false);
  const focusable = Boolean(hoverActions) && !editor;
  const showsBar = focusable && barMade;
  const wantBar = focusable && !barMade ? () => setBarMade(true) : undefined;

  const classes = ["qv-msg"];
  if (grouped) classes.push("qv-msg--grouped");
  if (author?.kind === "agent" && author.bot === undefined && !grouped) classes.push("qv-msg--agent");
  if (flash) classes.push("qv-msg--flash");
  if (editor) classes.push("qv-msg--editing");
  if (observerNote) classes.push("qv-msg--note");
  if (replies?.open) classes.push("qv-msg--thread-open");
  if (showsBar) classes.push("qv-msg--bar");

  const onFocus = (event: FocusEvent<HTMLElement>) => {
    wantBar?.();
    if (event.target !== event.currentTarget) return;
    let visible: boolean;
    try {
      visible = event.currentTarget.matches(":focus-visible");
    } catch {
      visible = false;
    }
    if (visible) setKeys(true);
  };
  const onBlur = (event: FocusEvent<HTMLElement>) => {
    const next = event.relatedTarget as Node | null;
    if (next && event.currentTarget.contains(next)) return;
    if (event.currentTarget.ownerDocument.hasFocus()) setKeys(false);
  };

  const hasBody = editor || (html !== undefined ? html.trim() !== "" : children !== undefined && children !== null);
  return (
    <article
      id={`message-${id}`}
      className={classes.join(" ")}
      tabIndex={focusable ? 0 : undefined}
      data-keys={keys && focusable ? "" : undefined}
      // A message being edited keeps its row, and the draft, in the page (a long list lets far rows go).
      data-hold={editor ? "" : undefined}
      onFocus={focusable ? onFocus : undefined}
      onBlur={focusable ? onBlur : undefined}
      onPointerEnter={wantBar}
    >
      <div className="qv-msg__gutter">
        <Gutter {...props} />
      </div>
      <div className="qv-msg__main">
        {grouped ? null : <Head {...props} />}
        {grouped || !ask ? null : <AskLineView ask={ask} />}
        {editor ? (
          <div className="qv-msg__editor">{editor}</div>
        ) : hasBody ? (
          <MessageBody html={html}>{children}</MessageBody>
        ) : null}
        {grouped && edited && !editor ? <EditedMark edited={edited} /> : null}
        {attachments}
        {standIn ? (
          <div className="qv-msg__standin">
            <span>
              {standIn.awayNote
                ? `${standIn.first}'s away note, posted by their stand-in.`
                : `${standIn.first}'s stand-in replied while they're away.`}
            </span>
            {standIn.onMessageOwner ? (
              <button type="button" className="qv-msg__standin-action" onClick={standIn.onMessageOwner}>
                {`Message ${standIn.first} directly`}
              </button>
            ) : null}
          </div>
        ) : null}
        {footer}
        {replies && replies.count > 0 ? <RepliesBar replies={replies} onOpenThread={onOpenThread} /> : null}
        {actions}
      </div>
      {showsBar ? <div className="qv-msg__actions">{hoverActions}</div> : null}
    </article>
  );
}
