/** A room as the renderer resolves `#name` references. */
export interface RoomRef {
  id: string;
  name: string;
  private: boolean;
  joined: boolean;
}

/** What the renderer knows of the workspace: members by handle, the user, the rooms. */
export interface MarkdownContext {
  /** "human", "agent" or nothing, for a lower-case handle. */
  kindOf: (handle: string) => "human" | "agent" | null | undefined;
  /** The member's display name, or nothing. */
  nameOf: (handle: string) => string | null | undefined;
  /** The user's own handle; empty when unknown. */
  meHandle: string;
  /** A room by id first, then by lower-cased name. */
  room: (query: { id?: string | null; name: string }) => RoomRef | null | undefined;
}

const EMPTY_CONTEXT: MarkdownContext = {
  kindOf: () => null,
  nameOf: () => null,
  meHandle: "",
  room: () => null,
};

let context: MarkdownContext = EMPTY_CONTEXT;

/** Replaces the page-wide rendering context (the workspace sets it as members and rooms change). */
export function setMarkdownContext(next: MarkdownContext | null): void {
  context = next ?? EMPTY_CONTEXT;
}

export function markdownContext(): MarkdownContext {
  return context;
}

/** Options of one render; they hold only while that render runs. */
export interface RenderOptions {
  /** Rooms the server attached to the message: a name found here resolves to that id. */
  rooms?: readonly { id: string; name: string }[] | null;
  /** The message notifies the whole room, so @room and its kin render as such. */
  roomMention?: boolean;
}

export interface RenderState {
  roomIdsByName: Map<string, string>;
  roomMention: boolean;
  /** Images and other media are dropped (previews). */
  noMedia: boolean;
}

const IDLE_STATE: RenderState = { roomIdsByName: new Map(), roomMention: false, noMedia: false };
let state: RenderState = IDLE_STATE;

export function renderState(): RenderState {
  return state;
}

/** Runs one render with its options in force; they are reset afterwards, also when it throws. */
export function withRenderOptions<T>(options: RenderOptions | undefined, noMedia: boolean, run: () => T): T {
  const roomIdsByName = new Map<string, string>();
  for (const room of options?.rooms ?? []) {
    if (room && typeof room.name === "string" && typeof room.id === "string") {
      roomIdsByName.set(room.name.toLowerCase(), room.id);
    }
  }
  state = { roomIdsByName, roomMention: !!options?.roomMention, noMedia };
  try {
    return run();
  } finally {
    state = IDLE_STATE;
  }
}
