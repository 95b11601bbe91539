import { useEffect, useSyncExternalStore } from "react";
import type { ApiClient } from "../api/client";
import { onWorkspaceEvent } from "../api/events";
import { isRecord, listOf, pictureAddress, textOrAbsent } from "../lib/outside";
import { isCustomEmojiCode, type CustomEmoji } from "./emojiData";

/*
 * The workspace's custom emoji: one list for the page, kept loaded while a
 * `CustomEmojiSync` is mounted, and the style element that draws them.
 */

const CUSTOM_EMOJI_REFRESH_MS = 7_200_000;
const FOCUS_REFRESH_MS = 3_600_000;
const CUSTOM_EMOJI_STYLE_ID = "qv-custom-emoji";

let list: CustomEmoji[] = [];
const listeners = new Set<() => void>();

/** Picture addresses the style may use: http(s) or the server's own paths. */
function safeUrl(url: string): string | null {
  // eslint-disable-next-line no-control-regex -- control characters are what the address loses
  const clean = url.replace(/["\\\u0000-\u001f\u007f]/g, "");
  if (/^https?:\/\//i.test(clean) || (clean.startsWith("/") && !clean.startsWith("//"))) return clean;
  return null;
}

/** The style text for a list: only well-formed names and addresses reach it. */
export function customEmojiStyle(emoji: readonly CustomEmoji[]): string {
  const drawn = emoji.filter((e) => isCustomEmojiCode(`:${e.name}:`) && safeUrl(e.url ?? "") !== null);
  if (drawn.length === 0) return "";
  const selector = drawn.map((e) => `.qv-emoji-custom[data-emoji="${e.name}"]`).join(",");
  const common =
    `${selector}{display:inline-block;width:var(--emoji-size,1.375em);height:var(--emoji-size,1.375em);vertical-align:-0.3em;` +
    "background-position:center;background-size:contain;background-repeat:no-repeat;color:transparent;overflow:hidden;white-space:nowrap;text-indent:2em}";
  return [common, ...drawn.map((e) => `.qv-emoji-custom[data-emoji="${e.name}"]{background-image:url("${safeUrl(e.url)}")}`)].join("\n");
}

function writeStyle(): void {
  if (typeof document === "undefined") return;
  let element = document.getElementById(CUSTOM_EMOJI_STYLE_ID);
  if (!element) {
    element = document.createElement("style");
    element.id = CUSTOM_EMOJI_STYLE_ID;
    document.head.appendChild(element);
  }
  element.textContent = customEmojiStyle(list);
}

/**
 * One custom emoji from the server, or null: its name must be one a message can write (":party:")
 * and its picture at an http(s) or server address, since the picker draws it as an image.
 */
function readCustomEmoji(value: unknown): CustomEmoji | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const name = textOrAbsent(value.name);
  const url = pictureAddress(value.url);
  if (!id || name === undefined || !isCustomEmojiCode(`:${name}:`) || !url) return null;
  const emoji: CustomEmoji = { id, name, url };
  if (value.createdBy === null || typeof value.createdBy === "string") emoji.createdBy = value.createdBy;
  const createdAt = textOrAbsent(value.createdAt);
  if (createdAt !== undefined) emoji.createdAt = createdAt;
  return emoji;
}

/** The workspace's custom emoji as the server lists them, each read where the list enters. */
export function readCustomEmojiList(value: unknown): CustomEmoji[] {
  return listOf(value, readCustomEmoji, "a custom emoji");
}

function setCustomEmoji(next: readonly CustomEmoji[]): void {
  list = [...next].sort((a, b) => a.name.localeCompare(b.name));
  writeStyle();
  for (const listener of listeners) listener();
}

function customEmojiNow(): CustomEmoji[] {
  return list;
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export function useCustomEmoji(): CustomEmoji[] {
  return useSyncExternalStore(subscribe, customEmojiNow, customEmojiNow);
}

// One refresher per API client, counted by its users.
let refresher: { api: ApiClient; users: number; stop: () => void } | null = null;

function startRefresher(api: ApiClient): () => void {
  let alive = true;
  let lastFetch = 0;
  const fetchList = () => {
    lastFetch = Date.now();
    // A throw becomes a failed fetch, which waits for the next tick like any other.
    Promise.resolve()
      .then(() => api.customEmoji())
      .then(
      (answer: unknown) => {
        if (alive && Array.isArray(answer)) setCustomEmoji(readCustomEmojiList(answer));
      },
      () => undefined,
    );
  };
  fetchList();
  const timer = window.setInterval(fetchList, CUSTOM_EMOJI_REFRESH_MS);
  const onFocus = () => {
    if (Date.now() - lastFetch > FOCUS_REFRESH_MS) fetchList();
  };
  window.addEventListener("focus", onFocus);
  const stopEvents = onWorkspaceEvent((event) => {
    if (event.type === "emoji.updated" && Array.isArray(event.emoji)) setCustomEmoji(readCustomEmojiList(event.emoji));
  });
  return () => {
    alive = false;
    window.clearInterval(timer);
    window.removeEventListener("focus", onFocus);
    stopEvents();
  };
}

/** Keeps the custom emoji loaded while mounted; draws nothing. */
export function CustomEmojiSync({ api }: { api: ApiClient }) {
  useEffect(() => {
    if (refresher && refresher.api !== api) {
      refresher.stop();
      refresher = null;
      setCustomEmoji([]);
    }
    if (!refresher) refresher = { api, users: 0, stop: startRefresher(api) };
    refresher.users += 1;
    const mine = refresher;
    return () => {
      mine.users -= 1;
      if (mine.users === 0 && refresher === mine) {
        mine.stop();
        refresher = null;
      }
    };
  }, [api]);
  return null;
}
