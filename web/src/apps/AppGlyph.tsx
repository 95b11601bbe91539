import type { ReactNode } from "react";
import { APP_GLYPHS, APP_TONES, appIconText, parseAppIcon, pickGlyph, type AppGlyphId, type AppIcon, type AppToneId } from "./icons";
import "./apps.css";

/** Each glyph is a 24 x 24 line drawing, stroked in the tone's ink. */
const DRAWINGS: Record<AppGlyphId, ReactNode> = {
  dashboard: (
    <>
      <rect x="3.5" y="3.5" width="7" height="9" rx="1.5" />
      <rect x="13.5" y="3.5" width="7" height="5" rx="1.5" />
      <rect x="13.5" y="11.5" width="7" height="9" rx="1.5" />
      <rect x="3.5" y="15.5" width="7" height="5" rx="1.5" />
    </>
  ),
  checklist: (
    <>
      <path d="M4 6.5l1.8 1.8L9 5" />
      <path d="M4 13.5l1.8 1.8L9 12" />
      <path d="M12 7h8M12 14h8M5 19.5h15" />
    </>
  ),
  chart: (
    <>
      <path d="M4 4v16h16" />
      <path d="M7.5 15l3.5-4 3 2.5 5-6" />
    </>
  ),
  table: (
    <>
      <rect x="3.5" y="4.5" width="17" height="15" rx="2" />
      <path d="M3.5 9.5h17M3.5 14.5h17M9.5 9.5v10" />
    </>
  ),
  calendar: (
    <>
      <rect x="3.5" y="5" width="17" height="15" rx="2" />
      <path d="M3.5 10h17M8 3v4M16 3v4" />
      <path d="M8 14h2M14 14h2M8 17h2" />
    </>
  ),
  kanban: (
    <>
      <rect x="3.5" y="4" width="5" height="14" rx="1.5" />
      <rect x="9.5" y="4" width="5" height="9" rx="1.5" />
      <rect x="15.5" y="4" width="5" height="16" rx="1.5" />
    </>
  ),
  form: (
    <>
      <rect x="4.5" y="3.5" width="15" height="17" rx="2" />
      <path d="M8 8h8M8 12h8M8 16h4" />
    </>
  ),
  map: (
    <>
      <path d="M3.5 6.5l5-2.5 7 2.5 5-2.5v13.5l-5 2.5-7-2.5-5 2.5z" />
      <path d="M8.5 4v13.5M15.5 6.5V20" />
    </>
  ),
  money: (
    <>
      <rect x="3" y="6.5" width="18" height="11" rx="2" />
      <circle cx="12" cy="12" r="2.5" />
      <path d="M6 9.5v5M18 9.5v5" />
    </>
  ),
  people: (
    <>
      <circle cx="9" cy="8.5" r="3" />
      <path d="M3.5 19c.6-3 2.8-4.8 5.5-4.8s4.9 1.8 5.5 4.8" />
      <circle cx="16.5" cy="9.5" r="2.3" />
      <path d="M16.5 14.2c2 0 3.5 1.4 4 3.8" />
    </>
  ),
  docs: (
    <>
      <path d="M6 3.5h8l4.5 4.5v12.5H6z" />
      <path d="M14 3.5V8h4.5M9 12.5h6M9 16h6" />
    </>
  ),
  rocket: (
    <>
      <path d="M12 3c3 2.2 4.5 5.5 4.5 9.5l-2 3.5h-5l-2-3.5C7.5 8.5 9 5.2 12 3z" />
      <circle cx="12" cy="10" r="1.6" />
      <path d="M9.5 16l-2 4M14.5 16l2 4M12 17v3" />
    </>
  ),
  bug: (
    <>
      <rect x="7.5" y="7.5" width="9" height="12" rx="4.5" />
      <path d="M9.5 7.5a2.5 2.5 0 015 0M12 11v8.5M3.5 12h4M16.5 12h4M4.5 7.5l3 2M19.5 7.5l-3 2M4.5 18l3-2M19.5 18l-3-2" />
    </>
  ),
  inbox: (
    <>
      <path d="M3.5 13.5l2.5-8.5h12l2.5 8.5v6h-17z" />
      <path d="M3.5 13.5h5l1.5 2.5h4l1.5-2.5h5" />
    </>
  ),
  clock: (
    <>
      <circle cx="12" cy="12" r="8.5" />
      <path d="M12 7v5l3.5 2" />
    </>
  ),
  sparkle: (
    <>
      <path d="M12 3.5l1.8 5.2 5.2 1.8-5.2 1.8L12 17.5l-1.8-5.2L5 10.5l5.2-1.8z" />
      <path d="M18.5 16v4M16.5 18h4" />
    </>
  ),
};

const TONE_COLOURS: Readonly<Record<AppToneId, { bg: string; ink: string }>> = {
  slate: { bg: "#e3e9f2", ink: "#3d5675" },
  pine: { bg: "#dcefe6", ink: "#2f6a51" },
  plum: { bg: "#f0e0ec", ink: "#7a3a6a" },
  heather: { bg: "#e8e3f4", ink: "#5b4a8c" },
  clay: { bg: "#f6e3da", ink: "#9a4b2c" },
  ochre: { bg: "#f5ebcf", ink: "#86621a" },
  olive: { bg: "#e6ecd5", ink: "#56662a" },
  stone: { bg: "#e9e6e1", ink: "#5c5750" },
};

/** An app's icon: its glyph drawn on a rounded square in its tone. */
export function AppGlyph({ icon, value, size = 34 }: { icon?: string | null; value?: AppIcon; size?: number }) {
  const { glyph, tone } = value ?? parseAppIcon(icon);
  const colours = TONE_COLOURS[tone];
  const inner = Math.round(0.6 * size);
  return (
    <span
      className="qv-appglyph"
      aria-hidden="true"
      data-glyph={glyph}
      data-tone={tone}
      style={{ width: size, height: size, borderRadius: Math.round(0.28 * size), background: colours.bg, color: colours.ink }}
    >
      <svg width={inner} height={inner} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.7} strokeLinecap="round" strokeLinejoin="round">
        {DRAWINGS[glyph]}
      </svg>
    </span>
  );
}

/** Picks an app's glyph and tone. */
export function AppGlyphPicker({ value, onChange, disabled }: { value: string; onChange: (text: string) => void; disabled?: boolean }) {
  const icon = parseAppIcon(value);
  return (
    <div className="qv-appglyph-picker">
      <div role="radiogroup" aria-label="Icon" className="qv-appglyph-picker__glyphs">
        {APP_GLYPHS.map((g) => (
          <button
            key={g.id}
            type="button"
            role="radio"
            aria-checked={icon.glyph === g.id}
            aria-label={g.label}
            title={g.label}
            disabled={disabled}
            className={icon.glyph === g.id ? "qv-appglyph-picker__item is-on" : "qv-appglyph-picker__item"}
            onClick={() => onChange(appIconText(pickGlyph(icon, g.id)))}
          >
            <AppGlyph value={{ glyph: g.id, tone: icon.glyph === g.id ? icon.tone : g.tone }} size={28} />
          </button>
        ))}
      </div>
      <div role="radiogroup" aria-label="Colour" className="qv-appglyph-picker__tones">
        {APP_TONES.map((t) => (
          <button
            key={t.id}
            type="button"
            role="radio"
            aria-checked={icon.tone === t.id}
            aria-label={t.label}
            title={t.label}
            disabled={disabled}
            className={icon.tone === t.id ? "qv-appglyph-picker__tone is-on" : "qv-appglyph-picker__tone"}
            style={{ background: TONE_COLOURS[t.id].ink }}
            onClick={() => onChange(appIconText({ glyph: icon.glyph, tone: t.id }))}
          />
        ))}
      </div>
    </div>
  );
}
