import type { TokenizerAndRendererExtension, Tokens } from "marked";
import { markdownContext, renderState } from "./context";
import { BARE_LINK_BLOCKED_BEFORE, BARE_LINK_SOURCE, trimLink } from "./links";
import { escapeHtml } from "./text";
import "./markdown.css";

/*
 * The message dialect's own inline rules. marked tries added inline rules
 * before its own, the last-added first, so the list at the bottom is written
 * in reverse of the order they are tried in: room-wide mention, custom emoji,
 * room reference, mention, bare link, person link.
 */

type Token = Tokens.Generic;

function previousRaw(tokens: Token[]): string {
  const last = tokens.at(-1);
  return typeof last?.raw === "string" ? last.raw : "";
}

/** Index of the first match of a pattern in the text, or undefined. */
function indexOf(pattern: RegExp, src: string): number | undefined {
  const match = pattern.exec(src);
  return match ? match.index : undefined;
}

const ROOM_WORDS = "room|channel|all|everyone|here";
// Built once: a pattern made from a long source on every call costs its hashing each time.
const ROOM_ALL_ANYWHERE = new RegExp(`(?<![\\w@])@(?:${ROOM_WORDS})(?![\\w-])`, "i");
const ROOM_ALL_HERE = new RegExp(`^@(${ROOM_WORDS})(?![\\w-])`, "i");
const BARE_LINK_ANYWHERE = new RegExp(`(?<![\\w@./:-])${BARE_LINK_SOURCE}`, "i");
const BARE_LINK_HERE = new RegExp(`^${BARE_LINK_SOURCE}`, "i");

const roomAll: TokenizerAndRendererExtension = {
  name: "roomAll",
  level: "inline",
  start(src) {
    if (!renderState().roomMention) return undefined;
    return indexOf(ROOM_ALL_ANYWHERE, src);
  },
  tokenizer(src, tokens) {
    if (!renderState().roomMention) return undefined;
    if (/[\w@/.+-]$/.test(previousRaw(tokens))) return undefined;
    const match = ROOM_ALL_HERE.exec(src);
    if (!match) return undefined;
    return { type: "roomAll", raw: match[0], word: match[1].toLowerCase() };
  },
  renderer(token) {
    const word = escapeHtml(token.word as string);
    return (
      `<span class="qv-mention qv-mention--room" data-handle="${word}" title="Notifies everyone in this room"` +
      ` aria-label="@${word}: notifies everyone in this room">@${word}</span>`
    );
  },
};

const customEmoji: TokenizerAndRendererExtension = {
  name: "customEmoji",
  level: "inline",
  start(src) {
    return indexOf(/:[a-z0-9_-]{2,32}:/, src);
  },
  tokenizer(src) {
    const match = /^:([a-z0-9_-]{2,32}):/.exec(src);
    if (!match) return undefined;
    return { type: "customEmoji", raw: match[0], emoji: match[1] };
  },
  renderer(token) {
    const name = escapeHtml(token.emoji as string);
    return `<span class="qv-emoji-custom" data-emoji="${name}" title=":${name}:">:${name}:</span>`;
  },
};

const roomMention: TokenizerAndRendererExtension = {
  name: "roomMention",
  level: "inline",
  start(src) {
    return indexOf(/(?<![\w#&/=?])#[a-z0-9]/i, src);
  },
  tokenizer(src, tokens) {
    if (/[\w#&/=?]$/.test(previousRaw(tokens))) return undefined;
    const match = /^#([a-z0-9][a-z0-9-]{0,39})(?![\w-])/i.exec(src);
    if (!match) return undefined;
    const name = match[1].toLowerCase();
    const room = markdownContext().room({ id: renderState().roomIdsByName.get(name) ?? null, name });
    if (!room) return undefined;
    return { type: "roomMention", raw: match[0], room };
  },
  renderer(token) {
    const room = token.room as { id: string; name: string; private: boolean; joined: boolean };
    const name = escapeHtml(room.name);
    const notJoined = room.joined ? "" : ", not joined";
    const attrs = `data-room-id="${escapeHtml(room.id)}" role="link" tabindex="0"`;
    if (room.private) {
      return `<span class="qv-room-ref qv-room-ref--private" ${attrs} aria-label="Private room ${name}${notJoined}">${name}</span>`;
    }
    return (
      `<span class="qv-room-ref" ${attrs} aria-label="Room ${name}${notJoined}">` +
      `<span class="qv-room-ref__hash">#</span>${name}</span>`
    );
  },
};

const mention: TokenizerAndRendererExtension = {
  name: "mention",
  level: "inline",
  start(src) {
    return indexOf(/(?<![\w@])@[a-z0-9]/i, src);
  },
  tokenizer(src, tokens) {
    if (/[\w@]$/.test(previousRaw(tokens))) return undefined;
    const match = /^@([a-z0-9][a-z0-9_-]{0,31})/i.exec(src);
    if (!match) return undefined;
    const handle = match[1].toLowerCase();
    const kind = markdownContext().kindOf(handle);
    if (kind !== "human" && kind !== "agent") return undefined;
    return { type: "mention", raw: match[0], handle, kind };
  },
  renderer(token) {
    const context = markdownContext();
    const handle = token.handle as string;
    const safeHandle = escapeHtml(handle);
    if (token.kind === "agent") {
      return `<span class="qv-mention qv-mention--agent" data-handle="${safeHandle}">@${safeHandle}</span>`;
    }
    const className = handle === context.meHandle ? "qv-mention qv-mention--me" : "qv-mention";
    const name = escapeHtml(context.nameOf(handle) || handle);
    return `<span class="${className}" data-handle="${safeHandle}" data-profile-handle="${safeHandle}">@${name}</span>`;
  },
};

const bareLink: TokenizerAndRendererExtension = {
  name: "bareLink",
  level: "inline",
  start(src) {
    return indexOf(BARE_LINK_ANYWHERE, src);
  },
  tokenizer(src, tokens) {
    if (this.lexer.state.inLink) return undefined;
    if (BARE_LINK_BLOCKED_BEFORE.test(previousRaw(tokens))) return undefined;
    const match = BARE_LINK_HERE.exec(src);
    if (!match) return undefined;
    const link = trimLink(match[0]);
    if (!link) return undefined;
    const href = link.text.endsWith("/") ? link.url : link.url.replace(/\/$/, "");
    return {
      type: "link",
      raw: link.text,
      href,
      title: null,
      text: link.text,
      tokens: [{ type: "text", raw: link.text, text: link.text, escaped: false }],
    };
  },
};

const PERSON_LINK = /^\[((?:\\[^\n]|[^\]\\\n]){1,80})\]\(member:([a-z0-9][a-z0-9_-]{0,31})\)/i;

const person: TokenizerAndRendererExtension = {
  name: "person",
  level: "inline",
  start(src) {
    return indexOf(/\[(?:\\[^\n]|[^\]\\\n]){1,80}\]\(member:/i, src);
  },
  tokenizer(src) {
    const match = PERSON_LINK.exec(src);
    if (!match) return undefined;
    const written = match[1].replace(/\\(.)/g, "$1").replace(/\u200b/g, "");
    return { type: "person", raw: match[0], handle: match[2].toLowerCase(), written };
  },
  renderer(token) {
    const context = markdownContext();
    const handle = token.handle as string;
    const kind = context.kindOf(handle);
    const name = escapeHtml((kind ? context.nameOf(handle) : null) || (token.written as string));
    if (kind !== "human") return `<span class="qv-person">${name}</span>`;
    const className = handle === context.meHandle ? "qv-mention qv-mention--person qv-mention--self" : "qv-mention qv-mention--person";
    const safeHandle = escapeHtml(handle);
    return (
      `<span class="${className}" data-handle="${safeHandle}" data-profile-handle="${safeHandle}"` +
      ` role="button" tabindex="0">${name}</span>`
    );
  },
};

/** Registration order: the last one here is tried first. */
export const INLINE_EXTENSIONS: TokenizerAndRendererExtension[] = [
  person,
  bareLink,
  mention,
  roomMention,
  customEmoji,
  roomAll,
];
