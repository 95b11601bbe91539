/* Getting a picture ready to be a custom emoji: at most 128 pixels a side and 256 KB. */

const EMOJI_MAX_BYTES = 262_144;
const EMOJI_MAX_SIDE = 128;
export const EMOJI_TYPES = ["image/png", "image/gif", "image/webp", "image/jpeg"];

class EmojiImageError extends Error {}

/** A name proposed from a file name: "Party Parrot!.png" → "party-parrot". */
export function emojiNameFromFile(fileName: string): string {
  return fileName
    .replace(/\.[^.]*$/, "")
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 32);
}

export interface ImageTools {
  decode(file: Blob): Promise<{ width: number; height: number; source: CanvasImageSource }>;
  encodePng(source: CanvasImageSource, width: number, height: number): Promise<Blob | null>;
}

const browserImageTools: ImageTools = {
  async decode(file) {
    const bitmap = await createImageBitmap(file);
    return { width: bitmap.width, height: bitmap.height, source: bitmap };
  },
  encodePng(source, width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d")?.drawImage(source, 0, 0, width, height);
    return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  },
};

export async function prepareEmojiImage(file: File, tools: ImageTools = browserImageTools): Promise<{ file: Blob; name: string }> {
  if (!EMOJI_TYPES.includes(file.type)) throw new EmojiImageError("Use a PNG, GIF, WebP or JPEG image.");
  if (file.type === "image/gif") {
    if (file.size > EMOJI_MAX_BYTES) throw new EmojiImageError("That GIF is over 256 KB. Try a smaller or shorter one.");
    return { file, name: file.name };
  }
  let decoded: Awaited<ReturnType<ImageTools["decode"]>>;
  try {
    decoded = await tools.decode(file);
  } catch (failure) {
    throw new EmojiImageError(failure instanceof Error && failure.message ? failure.message : "Couldn't read that image.");
  }
  const scale = Math.min(1, EMOJI_MAX_SIDE / Math.max(decoded.width, decoded.height));
  if (scale === 1 && file.size <= EMOJI_MAX_BYTES) return { file, name: file.name };
  const width = Math.max(1, Math.round(decoded.width * scale));
  const height = Math.max(1, Math.round(decoded.height * scale));
  const png = await tools.encodePng(decoded.source, width, height);
  if (!png) throw new EmojiImageError("Couldn't read that image.");
  if (png.size > EMOJI_MAX_BYTES) throw new EmojiImageError("That image is over 256 KB.");
  return { file: png, name: `${file.name.replace(/\.[^.]*$/, "")}.png` };
}
