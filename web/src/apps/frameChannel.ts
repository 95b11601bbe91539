import { textOrAbsent, textsOf } from "../lib/outside";
import type { AppEnv, AppTheme, TokenAnswer } from "./api";

/*
 * The talk between the interface and one launch of an app in its frame. The app's document runs in
 * a sandbox without same-origin access, so its origin is opaque ("null"): it can't reach this page,
 * its storage or the bridge, and it only gets what is posted to it here. Every message in is checked
 * for its window, its origin and its shape, and a token is posted only to the session that asked.
 */

/** What a message from the frame looks like to the channel (a MessageEvent has these). */
export interface FrameMessage {
  data: unknown;
  origin: string;
  source: unknown;
}

/** The part of the frame's window the channel posts to. */
interface FrameTarget {
  postMessage(message: unknown, targetOrigin: string): void;
}

export interface FrameChannelOptions {
  app: { id: string; name: string };
  env: AppEnv;
  viewer: { id: string; name: string; handle: string };
  apiBase: string;
  /** Only set when the host was given one. */
  context?: unknown;
  fetchToken(): Promise<TokenAnswer>;
  theme(): AppTheme;
  onOpenRecord(entity: string, id: string): void;
  /** The frame's window now (null before it exists or once it is gone). */
  target(): FrameTarget | null;
  /** The address the frame was given: the app's own page. */
  launchUrl: string;
  newSession?: () => string;
}

export type FrameLoad = "app" | "navigated";

/** 32 lower-case hexadecimal characters from 16 random bytes. */
function newSessionId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** A message the frame may send: an object tagged quorvane 1 with a text type. */
function tagged(data: unknown): (Record<string, unknown> & { type: string }) | null {
  if (!data || typeof data !== "object" || Array.isArray(data)) return null;
  const record = data as Record<string, unknown>;
  return record.quorvane === 1 && typeof record.type === "string" ? (record as Record<string, unknown> & { type: string }) : null;
}

/** An entity's name or a record's id as an app may send it: short text without control characters. */
function isName(value: unknown): value is string {
  // eslint-disable-next-line no-control-regex -- control characters are what a name may not hold
  return typeof value === "string" && value.length > 0 && value.length <= 200 && !/[\u0000-\u001f\u007f]/.test(value);
}

/** An address as the engine writes it, to compare two; null when it isn't one. */
function addressOf(url: string): string | null {
  try {
    return new URL(url).href;
  } catch {
    return null;
  }
}

/** Only http(s) addresses are loaded into the frame. */
export function isLoadableAppUrl(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:";
  } catch {
    return false;
  }
}

export class FrameChannel {
  private session: string | null = null;
  private greeted = false;
  private loads = 0;
  private closed = false;

  constructor(private readonly options: FrameChannelOptions) {}

  /** The session now, while one lives. */
  get currentSession(): string | null {
    return this.session;
  }

  /** Counts a load of the frame; any load after the first means the app went to another page. */
  frameLoaded(): FrameLoad {
    this.loads += 1;
    if (this.loads === 1) return "app";
    this.session = null;
    return "navigated";
  }

  /**
   * The desktop app saw a frame of this page start loading a page of its own choosing (a link, a
   * script setting its location), before that page is there. Anything but the app's own address
   * ends the session at once: what is posted from here on could reach the new page, and that
   * page isn't the app.
   */
  frameNavigating(url: string): FrameLoad | null {
    if (this.closed) return null;
    const to = addressOf(url);
    if (to !== null && to === addressOf(this.options.launchUrl)) return null;
    this.close();
    return "navigated";
  }

  /** Ends the session for good: nothing more is posted, whatever arrives later. */
  close(): void {
    this.closed = true;
    this.session = null;
  }

  handleMessage(event: FrameMessage): void {
    if (this.closed) return;
    const target = this.options.target();
    if (!target || event.source !== target || event.origin !== "null") return;
    const message = tagged(event.data);
    if (!message) return;
    switch (message.type) {
      case "hello":
        this.hello();
        break;
      case "token-request":
        if (this.session && message.session === this.session && typeof message.id === "string") this.tokenRequest(message.id);
        break;
      case "open-record":
        if (this.session && message.session === this.session && isName(message.entity) && isName(message.id)) {
          this.options.onOpenRecord(message.entity, message.id);
        }
        break;
      default:
        break;
    }
  }

  /** The colours changed: the running app hears the new theme. */
  themeChanged(): void {
    if (this.session) this.post({ type: "theme", theme: this.options.theme() });
  }

  /** Records of an app changed on the server; only this app's records in this launch's data count. */
  recordsChanged(event: { appId?: unknown; env?: unknown; entity?: unknown; ids?: unknown; change?: unknown }): void {
    if (!this.session || event.appId !== this.options.app.id || event.env !== this.options.env) return;
    this.post({ type: "records-changed", entity: textOrAbsent(event.entity), ids: textsOf(event.ids), change: textOrAbsent(event.change) });
  }

  private hello(): void {
    if (this.greeted || this.session || this.loads > 1) return;
    this.greeted = true;
    const session = (this.options.newSession ?? newSessionId)();
    this.session = session;
    this.options.fetchToken().then(
      (answer) => {
        if (this.session !== session) return;
        const { app, env, viewer, apiBase, context } = this.options;
        const init: Record<string, unknown> = {
          type: "init",
          session,
          token: answer.token,
          expiresAt: answer.expiresAt,
          apiBase,
          env,
          app: { id: app.id, name: app.name },
          viewer: { id: viewer.id, name: viewer.name, handle: viewer.handle },
          theme: this.options.theme(),
        };
        if (context !== undefined) init.context = context;
        this.post(init);
      },
      () => undefined,
    );
  }

  private tokenRequest(id: string): void {
    const session = this.session;
    this.options.fetchToken().then(
      (answer) => {
        if (this.session === session) this.post({ type: "token", id, token: answer.token, expiresAt: answer.expiresAt });
      },
      (failure: unknown) => {
        if (this.session === session) this.post({ type: "token", id, error: failure instanceof Error ? failure.message : String(failure) });
      },
    );
  }

  /** The frame's origin is opaque and has no name, so "*" is the only target origin there is; the
   *  message goes only to this frame's own window, only while its session lives, and never once
   *  the frame has loaded a second page. */
  private post(message: Record<string, unknown>): void {
    if (this.closed || !this.session || this.loads > 1) return;
    this.options.target()?.postMessage({ quorvane: 1, ...message }, "*");
  }
}
