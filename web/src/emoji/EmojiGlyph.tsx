import { isCustomEmojiCode } from "./emojiData";
import "../composer/composer.css";
import "../markdown/markdown.css";

/** The one way to draw an emoji that may be custom. */
export function EmojiGlyph({ emoji }: { emoji: string }) {
  if (isCustomEmojiCode(emoji)) {
    return (
      <span className="qv-emoji-custom" data-emoji={emoji.slice(1, -1)}>
        {emoji}
      </span>
    );
  }
  return <span className="qv-emoji-char">{emoji || "💬"}</span>;
}
