/* Where a profile card stands beside what opened it. */

export const CARD_WIDTH = 304;
const CARD_MARGIN = 8;
/** The height assumed until the card has been measured. */
export const CARD_HEIGHT_GUESS = 320;

export interface AnchorBox {
  left: number;
  right: number;
  top: number;
  width: number;
}

/**
 * Right of the anchor (a little in from a wide anchor's left edge, so the card stays near the name),
 * else left of it; as high as the anchor, kept inside the window.
 */
export function placeCard(anchor: AnchorBox, cardHeight: number, view: { width: number; height: number }): { left: number; top: number } {
  let left = (anchor.width > 240 ? anchor.left + 52 : anchor.right) + CARD_MARGIN;
  if (left + CARD_WIDTH > view.width - CARD_MARGIN) left = Math.max(CARD_MARGIN, anchor.left - CARD_MARGIN - CARD_WIDTH);
  const top = Math.max(CARD_MARGIN, Math.min(Math.max(CARD_MARGIN, anchor.top - CARD_MARGIN), view.height - cardHeight - CARD_MARGIN));
  return { left, top };
}

/** The card that is open, and what it is placed by. */
export interface OpenCard {
  memberId: string;
  anchor: HTMLElement;
  /** Opened by hovering: it goes when the pointer leaves. */
  brief: boolean;
}
