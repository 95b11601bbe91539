import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { checkStyles, type StyleFinding } from "./checkStyles.mjs";

// A page whose entry loads two areas lazily; area A brings a.css, area B brings nothing.
const TREE: Record<string, string> = {
  "index.html": `<script type="module" src="/src/main.tsx"></script>`,
  "src/base.css": `.shell { display: block; }`,
  "src/a.css": `.card { padding: 0; } @media (min-width: 10px) { .wide .card__title { margin: 0; } }`,
  "src/orphan.css": `.orphaned { color: red; }`,
  "src/main.tsx": `
    import "./base.css";
    import { lazy } from "react";
    const A = lazy(() => import("./AreaA"));
    const B = lazy(() => import("./AreaB"));
    export const later = [() => import("./Typed"), () => import("./Valued"), () => import("./Hooks")];
    export const Main = () => <div className="shell"><A /><B /></div>;`,
  "src/AreaA.tsx": `
    import "./a.css";
    import { Shared } from "./Shared";
    const Detail = () => import("./Detail");
    const Popup = () => import("./Popup");
    export default function AreaA() { void Detail; void Popup; return <div className="card wide"><Shared /></div>; }`,
  "src/AreaB.tsx": `
    import { Shared } from "./Shared";
    const Popup = () => import("./Popup");
    export default function AreaB() {
      void Popup;
      return <div className="card__title"><Shared /></div>;
    }`,
  // Loaded lazily from A only: A's stylesheet is there on every path.
  "src/Detail.tsx": `
    export default function Detail({ open }: { open: boolean }) {
      const classes = ["card"];
      if (open) classes.push("card--open");
      return <p className={classes.join(" ")}><span className={\`card--\${String(open)}\`} /></p>;
    }`,
  // Drawn by A and by B: only one path has A's stylesheet.
  "src/Shared.tsx": `export const Shared = () => <em className={ok() ? "card" : "shell"} />; const ok = () => true;`,
  // Loaded lazily from A and from B, which never loads A's stylesheet.
  "src/Popup.tsx": `import { cardClass } from "./names"; export default () => <i className={cardClass} />;`,
  "src/names.ts": `export const cardClass = "card__title";`,
  // Modules that bring a.css, imported for their types only (which the build drops) or for a value.
  "src/cardKit.ts": `import "./a.css"; export interface CardProps { id: string }`,
  "src/toneKit.ts": `import "./a.css"; export type Tone = "calm"; export const tones = ["calm"];`,
  "src/sizeKit.ts": `import "./a.css"; export type Size = "big"; export const sizes = ["big"];`,
  "src/Typed.tsx": `
    import type { CardProps } from "./cardKit";
    import { type Tone } from "./toneKit";
    import { Size } from "./sizeKit";
    export default (p: CardProps, t: Tone, s: Size) => <b className="card" data-x={p.id + t + s} />;`,
  "src/Valued.tsx": `import { tones } from "./toneKit"; export default () => <b className="card" data-x={tones[0]} />;`,
  // Writes a hook, a name no rule styles, a variant of a styled block and one of an unstyled block.
  "src/Hooks.tsx": `
    import "./a.css";
    export function Hooks(el: HTMLElement) {
      el.classList.add("js-target", "ghost");
      el.className = "card--big stray--on";
      el.innerHTML = '<b class="orphaned">x</b>';
    }`,
};

let root: string;
let findings: StyleFinding[];

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), "style-check-"));
  for (const [path, text] of Object.entries(TREE)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  findings = checkStyles(root, { "named for code and tests": ["js-*"] });
});

afterAll(() => rmSync(root, { recursive: true, force: true }));

const at = (file: string, name: string) => findings.filter((f) => f.file === file && f.name === name);

describe("checkStyles", () => {
  it.each([
    ["a class styled only by a sibling lazy chunk", "src/AreaB.tsx", "card__title"],
    ["a class styled on one of two paths that draw the module", "src/Shared.tsx", "card"],
    ["a class in a lazy chunk opened from two places, one without its sheet (named by a shared constant)", "src/Popup.tsx", "card__title"],
    ["a class no stylesheet styles", "src/Hooks.tsx", "ghost"],
    ["a variant of a block no stylesheet styles", "src/Hooks.tsx", "stray--on"],
    ["a class only a stylesheet nothing loads styles", "src/Hooks.tsx", "orphaned"],
  ])("finds %s", (_, file, name) => {
    expect(at(file, name)).toHaveLength(1);
  });

  it.each([
    ["a class the parent lazy root styles on every path", "src/Detail.tsx", "card"],
    ["a variant of a block a loaded rule styles", "src/Detail.tsx", "card--open"],
    ["a computed variant of a block a loaded rule styles", "src/Detail.tsx", "card--*"],
    ["a class the module's own stylesheet styles", "src/AreaA.tsx", "card"],
    ["a class the entry's stylesheet styles", "src/Shared.tsx", "shell"],
    ["a class styled inside an at-rule", "src/AreaA.tsx", "wide"],
    ["a hook for code and tests", "src/Hooks.tsx", "js-target"],
    ["a variant of a block a loaded rule styles, set on an element", "src/Hooks.tsx", "card--big"],
    ["a class a stylesheet styles that a value import brings", "src/Valued.tsx", "card"],
  ])("passes %s", (_, file, name) => {
    expect(at(file, name)).toEqual([]);
  });

  it("doesn't count an import of types only as loading a stylesheet", () => {
    // Typed imports three modules that bring a.css, each only for its types.
    expect(at("src/Typed.tsx", "card")).toEqual([
      expect.objectContaining({ line: 5, why: "styled by src/a.css, which isn't loaded when drawn lazily from src/main.tsx" }),
    ]);
  });

  it("tells where each finding is written", () => {
    expect(at("src/Hooks.tsx", "ghost")[0]).toMatchObject({ line: 4, why: "no stylesheet styles it" });
    expect(at("src/Popup.tsx", "card__title")[0]?.line).toBe(1);
  });
});
