import { PORTRAIT_ASSETS } from "../lib/portraits";

/**
 * An agent's picture choice that the server hasn't confirmed yet, kept per
 * workspace and agent on the device and in memory (so it survives storage that
 * refuses writes).
 */

export const PORTRAIT_IDS = [
  "red-panda",
  "lynx",
  "hare",
  "raven",
  "tortoise",
  "deer",
  "seal",
  "hedgehog",
  "chameleon",
  "snow-leopard",
] as const;

export type PortraitId = (typeof PORTRAIT_IDS)[number];

export interface AgentAppearance {
  portraitId: PortraitId;
  /** A data URL of a WebP, JPEG or PNG picture. */
  customPhoto?: string;
}

export interface AvatarChoice extends AgentAppearance {
  /** True until the server has a picture. */
  pending: boolean;
  /** True when the person picked it. */
  explicit?: boolean;
}

const MAX_CUSTOM_PHOTO_CHARS = 2_000_000;
const PHOTO_DATA_URL = /^data:image\/(webp|jpeg|png);base64,/;

export function isPortraitId(value: unknown): value is PortraitId {
  return typeof value === "string" && (PORTRAIT_IDS as readonly string[]).includes(value);
}

/** The scope of a workspace's choices: the JSON of [server without trailing slashes, workspace id]. */
export function avatarScope(server: string, workspaceId: string): string {
  return JSON.stringify([server.replace(/\/+$/, ""), workspaceId]);
}

const storageKey = (scope: string, agentId: string) => `quorvane:agent-avatar:v1:${scope}:${agentId}`;
const memory = new Map<string, AvatarChoice>();

/** A stored value that breaks the rules reads as no choice. */
function parseAvatarChoice(value: unknown): AvatarChoice | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (!isPortraitId(v.portraitId) || typeof v.pending !== "boolean") return null;
  if (v.explicit !== undefined && typeof v.explicit !== "boolean") return null;
  if (v.customPhoto !== undefined) {
    if (typeof v.customPhoto !== "string" || v.customPhoto.length > MAX_CUSTOM_PHOTO_CHARS) return null;
    if (!PHOTO_DATA_URL.test(v.customPhoto)) return null;
  }
  const choice: AvatarChoice = { portraitId: v.portraitId, pending: v.pending };
  if (v.explicit !== undefined) choice.explicit = v.explicit as boolean;
  if (v.customPhoto !== undefined) choice.customPhoto = v.customPhoto as string;
  return choice;
}

export function readAvatarChoice(scope: string, agentId: string): AvatarChoice | null {
  const key = storageKey(scope, agentId);
  const remembered = memory.get(key);
  if (remembered) return remembered;
  try {
    const text = window.localStorage.getItem(key);
    return text ? parseAvatarChoice(JSON.parse(text)) : null;
  } catch {
    return null;
  }
}

export function storeAvatarChoice(scope: string, agentId: string, choice: AvatarChoice): void {
  const valid = parseAvatarChoice(choice);
  if (!valid) return;
  const key = storageKey(scope, agentId);
  memory.set(key, valid);
  try {
    window.localStorage.setItem(key, JSON.stringify(valid));
  } catch {
    // The in-memory copy still holds it for this page.
  }
}

export function randomPortraitId(): PortraitId {
  return PORTRAIT_IDS[Math.floor(Math.random() * PORTRAIT_IDS.length)]!;
}

/** A data URL as a picture blob; null when it isn't a base64 picture. */
export function dataUrlToBlob(dataUrl: string): Blob | null {
  const match = /^data:([^;,]+);base64,(.*)$/s.exec(dataUrl);
  if (!match) return null;
  try {
    const binary = atob(match[2]!);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new Blob([bytes], { type: match[1] });
  } catch {
    return null;
  }
}

const PORTRAIT_LOAD_FAILED = "The bundled agent portrait couldn't be loaded.";

/** Draws a built-in portrait's centred square into a PNG picture. */
export async function renderPortrait(portraitId: PortraitId): Promise<Blob> {
  const url = PORTRAIT_ASSETS[portraitId];
  const image = new Image();
  try {
    if (!url) throw new Error(PORTRAIT_LOAD_FAILED);
    image.src = url;
    await image.decode();
  } catch {
    throw new Error(PORTRAIT_LOAD_FAILED);
  }
  const side = Math.min(image.naturalWidth, image.naturalHeight);
  if (!side) throw new Error(PORTRAIT_LOAD_FAILED);
  const canvas = document.createElement("canvas");
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext("2d");
  if (!context) throw new Error(PORTRAIT_LOAD_FAILED);
  context.drawImage(
    image,
    (image.naturalWidth - side) / 2,
    (image.naturalHeight - side) / 2,
    side,
    side,
    0,
    0,
    side,
    side,
  );
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error(PORTRAIT_LOAD_FAILED);
  return blob;
}
