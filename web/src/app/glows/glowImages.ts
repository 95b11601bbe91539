// The soft glows behind the dark screens, drawn ahead of time as small images.
//
// The host's engine draws pages in software, and there a large CSS radial gradient costs about a
// hundred milliseconds of drawing the first time a screen shows (and again wherever it is drawn
// anew); a small image stretched over the same box is drawn in a couple. Each glow below is the
// gradient it replaces, in the box's own proportions (0 to 1 across, 0 to 1 down), so stretching
// the image to the box (`background-size: 100% 100%`) puts every point where the gradient had it.
//
// The PNG files beside this module are what `glowImages()` makes; glowImages.test.ts checks that
// they still are, and writes them anew when run with UPDATE_GLOWS=1 (the interface itself only
// loads the files).

/** An elliptical glow of one colour fading to transparent, as `radial-gradient(rx ry at cx cy, colour alpha, transparent fadeAt)`. */
interface Glow {
  /** Centre, as fractions of the box's width and height. */
  cx: number;
  cy: number;
  /** The ellipse's radii, as fractions of the box's width and height. */
  rx: number;
  ry: number;
  /** Opacity at the centre. */
  alpha: number;
  /** Where along the radius the glow has faded out (the transparent stop). */
  fadeAt: number;
}

/** The lime of the brand's signal colour, which all the glows are tinted with. */
const SIGNAL: [number, number, number] = [198, 232, 75];

function glowAlpha(glow: Glow, x: number, y: number): number {
  const distance = Math.hypot((x - glow.cx) / glow.rx, (y - glow.cy) / glow.ry);
  return glow.alpha * Math.max(0, 1 - distance / glow.fadeAt);
}

/** Layers of glows of the same colour, the first on top, as CSS stacks background layers. */
function glowStack(glows: Glow[], x: number, y: number): number {
  let alpha = 0;
  for (const glow of [...glows].reverse()) {
    const top = glowAlpha(glow, x, y);
    alpha = top + alpha * (1 - top);
  }
  return alpha;
}

export interface GlowImage {
  /** The file's name beside this module. */
  file: string;
  width: number;
  height: number;
  /** Straight (not premultiplied) RGBA, row by row. */
  rgba: Uint8Array;
}

const GLOW_SIZE = 64;

function stretchedGlow(file: string, glows: Glow[]): GlowImage {
  const rgba = new Uint8Array(GLOW_SIZE * GLOW_SIZE * 4);
  for (let row = 0; row < GLOW_SIZE; row++) {
    for (let column = 0; column < GLOW_SIZE; column++) {
      // each pixel stands for the point at its centre
      const alpha = glowStack(glows, (column + 0.5) / GLOW_SIZE, (row + 0.5) / GLOW_SIZE);
      rgba.set([...SIGNAL, Math.round(alpha * 255)], (row * GLOW_SIZE + column) * 4);
    }
  }
  return { file, width: GLOW_SIZE, height: GLOW_SIZE, rgba };
}

/** The dot of the connect screen's grid: one tile of 22 CSS pixels, drawn at twice that density. */
function dotTile(): GlowImage {
  const tile = 22;
  const density = 2;
  const size = tile * density;
  const samples = 4; // per side of a pixel, to smooth the dot's edge
  const rgba = new Uint8Array(size * size * 4);
  for (let row = 0; row < size; row++) {
    for (let column = 0; column < size; column++) {
      let sum = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = (column + (sx + 0.5) / samples) / density - tile / 2;
          const y = (row + (sy + 0.5) / samples) / density - tile / 2;
          // `radial-gradient(rgba(255, 255, 255, 0.05) 1px, transparent 1.2px)`
          const d = Math.hypot(x, y);
          sum += d <= 1 ? 0.05 : d < 1.2 ? (0.05 * (1.2 - d)) / 0.2 : 0;
        }
      }
      rgba.set([255, 255, 255, Math.round((sum / (samples * samples)) * 255)], (row * size + column) * 4);
    }
  }
  return { file: "grid-dot.png", width: size, height: size, rgba };
}

/** Every image, as the screens' stylesheet uses them. */
export function glowImages(): GlowImage[] {
  return [
    // the connect and sign-in screens' left panel
    stretchedGlow("intro-glow.png", [
      { cx: 0, cy: 1, rx: 1.2, ry: 0.7, alpha: 0.1, fadeAt: 0.6 },
      { cx: 1, cy: 0, rx: 0.8, ry: 0.5, alpha: 0.05, fadeAt: 0.7 },
    ]),
    // the sidebar and the full-window dark screens
    stretchedGlow("hallway-glow.png", [{ cx: 0.5, cy: 0, rx: 0.7, ry: 0.6, alpha: 0.06, fadeAt: 0.7 }]),
    dotTile(),
  ];
}
