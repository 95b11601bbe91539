/** The three account sections that edit this device's look: Appearance, Messages & media, Accessibility. */
import { useEffect, useState, type ReactNode } from "react";
import {
  ACCESSIBILITY_PRESETS,
  CODE_FONT_CHOICES,
  DEFAULT_ACCESSIBILITY,
  FONT_CHOICES,
  FONT_WEIGHTS,
  LINE_SPACINGS,
  MOTION_CHOICES,
  formatPercent,
  matchingPreset,
  pickAccessibility,
} from "../../lib/accessibility";
import {
  APPEARANCE_KEY,
  COLOR_THEMES,
  SIDEBAR_WIDTHS,
  readSidebarWidth,
  setSidebarWidthPreset,
  SIDEBAR_WIDTH_EVENT,
  updateAppearance,
  useAppearance,
  type AppearanceSettings,
  type ColorTheme,
} from "../../lib/appearance";
import { filePreviewsOn, readPref, readTheme, setFilePreviews, setTheme, type Theme } from "../../lib/preferences";
import {
  FontSelect,
  LivePreview,
  ModePicker,
  PictureChoice,
  PresetPicker,
  SegmentedChoice,
  SettingsField,
  SettingsPanelGroup,
  SwitchTile,
  TextSizeSlider,
  ThemeSwatch,
} from "./pickers";
import "./appearance.css";

const DENSITIES = [
  { id: "comfortable", label: "Comfortable" },
  { id: "compact", label: "Compact" },
] as const;

const SHELVES: readonly { title: string; groups: ColorTheme["group"][] }[] = [
  { title: "Solid", groups: ["classic", "solid"] },
  { title: "Gradients", groups: ["gradient"] },
  { title: "High contrast", groups: ["contrast"] },
];

function Frame({ title, intro, preview, children }: { title: string; intro: string; preview: ReactNode; children: ReactNode }) {
  return (
    <div className="ax">
      <header className="ax__intro">
        <h2>{title}</h2>
        <p>{intro}</p>
      </header>
      <div className="ax__split">
        <div className="ax__controls">{children}</div>
        {preview}
      </div>
    </div>
  );
}

/** Whether the system scheme is dark, followed live. */
function useSystemDark(): boolean {
  const query = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
  const [dark, setDark] = useState(() => Boolean(query?.matches));
  useEffect(() => {
    if (!query) return;
    const change = () => setDark(query.matches);
    query.addEventListener?.("change", change);
    return () => query.removeEventListener?.("change", change);
  }, [query]);
  return dark;
}

function useSidebarPresetWidth(): number {
  const [width, setWidth] = useState(readSidebarWidth);
  useEffect(() => {
    const reread = () => setWidth(readSidebarWidth());
    window.addEventListener(SIDEBAR_WIDTH_EVENT, reread);
    return () => window.removeEventListener(SIDEBAR_WIDTH_EVENT, reread);
  }, []);
  return width;
}

function resetAppearance(): void {
  updateAppearance({ font: "app", codeFont: "app", fontWeight: "regular", colorTheme: COLOR_THEMES[0]!.id });
}

export function AppearanceSection() {
  const a = useAppearance();
  const [mode, setMode] = useState<Theme>(readTheme);
  const systemDark = useSystemDark();
  const sidebarWidth = useSidebarPresetWidth();
  const dark = mode === "dark" || (mode === "system" && systemDark);
  const font = FONT_CHOICES.find((f) => f.id === a.font)!;
  const codeFont = CODE_FONT_CHOICES.find((f) => f.id === a.codeFont)!;
  const storedTheme = COLOR_THEMES.find((t) => t.id === parseStoredTheme());
  const changed = a.font !== "app" || a.codeFont !== "app" || a.fontWeight !== "regular" || a.colorTheme !== COLOR_THEMES[0]!.id;

  return (
    <Frame
      title="Appearance"
      intro="The font, light or dark, and Quorvane's colours on this computer. Every change shows in the window beside it, and everywhere at once."
      preview={<LivePreview changed={changed} onReset={resetAppearance} />}
    >
      <SettingsPanelGroup title="Font" sub="One font for everything you read and write in Quorvane, and one for code.">
        <SettingsField label="Font">
          <FontSelect label="Font" fonts={FONT_CHOICES} value={a.font} onChange={(id) => updateAppearance({ font: id })} />
          <p className="ax-note">{font.detail}.</p>
        </SettingsField>
        <SettingsField label="Code font">
          <FontSelect label="Code font" fonts={CODE_FONT_CHOICES} value={a.codeFont} onChange={(id) => updateAppearance({ codeFont: id })} />
          <p className="ax-note">{codeFont.detail}.</p>
        </SettingsField>
        <SettingsField label="Weight">
          <SegmentedChoice label="Font weight" options={FONT_WEIGHTS} value={a.fontWeight} onChange={(id) => updateAppearance({ fontWeight: id })} />
          <p className="ax-note">How heavy {font.label} is drawn, everywhere. Medium or Bold helps a font that reads thin.</p>
        </SettingsField>
      </SettingsPanelGroup>
      <SettingsPanelGroup title="Colour mode" sub="Pick light or dark, or follow your computer. Every theme has both.">
        <ModePicker
          value={mode}
          onChange={(next) => {
            setTheme(next);
            setMode(next);
          }}
        />
      </SettingsPanelGroup>
      <SettingsPanelGroup
        title="Theme"
        sub={`The sidebar's colours and the accent on buttons, links and what you've picked.${storedTheme ? ` Now: ${storedTheme.name}.` : ""}`}
      >
        {SHELVES.map((shelf) => (
          <div key={shelf.title} className="th-shelf">
            <h4>{shelf.title}</h4>
            <div className="th-grid" role="radiogroup" aria-label={`${shelf.title} themes`}>
              {COLOR_THEMES.filter((t) => shelf.groups.includes(t.group)).map((t) => (
                <ThemeSwatch key={t.id} theme={t} dark={dark} chosen={t.id === a.colorTheme} onChoose={() => updateAppearance({ colorTheme: t.id })} />
              ))}
            </div>
          </div>
        ))}
      </SettingsPanelGroup>
      <SettingsPanelGroup title="Sidebar" sub="How wide the sidebar opens. You can still drag its edge to any width.">
        <SegmentedChoice
          label="Sidebar width"
          options={SIDEBAR_WIDTHS}
          value={SIDEBAR_WIDTHS.find((w) => w.width === sidebarWidth)?.id ?? null}
          onChange={(id) => setSidebarWidthPreset(SIDEBAR_WIDTHS.find((w) => w.id === id)!.width)}
        />
      </SettingsPanelGroup>
    </Frame>
  );
}

/** The theme id as stored (an unknown one names no theme). */
function parseStoredTheme(): unknown {
  try {
    return (JSON.parse(readPref(APPEARANCE_KEY) ?? "{}") as { colorTheme?: unknown }).colorTheme ?? COLOR_THEMES[0]!.id;
  } catch {
    return null;
  }
}

function DensityPicture({ id }: { id: string }) {
  const rows = id === "compact" ? 3 : 2;
  return (
    <span className={`ax-density ax-density--${id}`}>
      {Array.from({ length: rows }, (_, i) => (
        <span key={i} className="ax-density__row">
          <span className="ax-density__avatar" />
          <span className="ax-density__lines">
            <span />
            <span />
          </span>
        </span>
      ))}
    </span>
  );
}

const GAPS: Readonly<Record<string, number>> = { tight: 3, normal: 5, relaxed: 7, loose: 9 };

function SpacingPicture({ id }: { id: string }) {
  return (
    <span className="ax-spacing" style={{ gap: GAPS[id] }}>
      {[92, 100, 64].map((w) => (
        <span key={w} style={{ width: `${w}%` }} />
      ))}
    </span>
  );
}

function resetMessages(): void {
  updateAppearance({ density: "comfortable", lineSpacing: "normal", grouping: true });
  setFilePreviews(true);
}

function useFilePreviews(): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(filePreviewsOn);
  useEffect(() => {
    const reread = () => setOn(filePreviewsOn());
    window.addEventListener("quorvane:file-previews", reread);
    return () => window.removeEventListener("quorvane:file-previews", reread);
  }, []);
  return [on, setFilePreviews];
}

export function MessagesSection() {
  const a = useAppearance();
  const [previews, setPreviews] = useFilePreviews();
  const changed = a.density !== "comfortable" || a.lineSpacing !== "normal" || !a.grouping || !previews;
  return (
    <Frame
      title="Messages & media"
      intro="How conversations are laid out and what files show in them, on this computer."
      preview={<LivePreview changed={changed} onReset={resetMessages} />}
    >
      <SettingsPanelGroup title="Layout" sub="How much fits on screen, and the room between lines.">
        <SettingsField label="Density" hint={a.density === "compact" ? "Less space, smaller photos" : "More space, larger photos"}>
          <PictureChoice label="Message density" options={DENSITIES} value={a.density} onChange={(id) => updateAppearance({ density: id })} picture={(id) => <DensityPicture id={id} />} />
        </SettingsField>
        <SettingsField label="Line spacing" hint="Messages and the composer">
          <PictureChoice label="Line spacing" options={LINE_SPACINGS} value={a.lineSpacing} onChange={(id) => updateAppearance({ lineSpacing: id })} picture={(id) => <SpacingPicture id={id} />} />
        </SettingsField>
      </SettingsPanelGroup>
      <SettingsPanelGroup title="Messages and files" sub="What each message shows.">
        <SwitchTile
          icon="users"
          label="Group messages in a row"
          detail="Messages one person sends in a row share one name and photo."
          checked={a.grouping}
          onChange={(grouping) => updateAppearance({ grouping })}
        />
        <SwitchTile
          icon="file-text"
          label="Show file previews"
          detail="Text, code, Markdown, HTML and PDF files show their start in the message."
          checked={previews}
          onChange={setPreviews}
        />
      </SettingsPanelGroup>
    </Frame>
  );
}

function resetAccessibility(): void {
  updateAppearance({ ...DEFAULT_ACCESSIBILITY, density: "comfortable" });
}

export function AccessibilitySection() {
  const a = useAppearance();
  const preset = matchingPreset(pickAccessibility(a));
  const changed = preset !== "default" || a.density !== "comfortable";
  const set = (change: Partial<AppearanceSettings>) => updateAppearance(change);
  return (
    <Frame
      title="Make Quorvane easy on your eyes"
      intro="Text, spacing, motion and contrast on this computer. Start from one of these, then adjust anything below."
      preview={<LivePreview changed={changed} onReset={resetAccessibility} />}
    >
      <PresetPicker current={preset} onPick={(id) => set({ ...ACCESSIBILITY_PRESETS.find((p) => p.id === id)!.settings })} />
      <SettingsPanelGroup title="Reading" sub="How big everything is. The font and its spacing are in Appearance and Messages & media.">
        <SettingsField label="Text size" hint={`${formatPercent(a.textScale)} · text only, layout stays`}>
          <TextSizeSlider value={a.textScale} onChange={(textScale) => set({ textScale })} />
        </SettingsField>
      </SettingsPanelGroup>
      <SettingsPanelGroup title="Clarity and motion" sub="Make edges, links and focus easier to see, and keep things still.">
        <SettingsField label="Motion" hint="Sync with system follows your computer's Reduce motion">
          <SegmentedChoice label="Motion" options={MOTION_CHOICES} value={a.motion} onChange={(motion) => set({ motion })} />
        </SettingsField>
        <div className="ax-tiles">
          <SwitchTile icon="eye" label="Increase contrast" detail="Firmer secondary text and dividers, sidebar included." checked={a.contrast} onChange={(contrast) => set({ contrast })} />
          <SwitchTile
            icon="underline"
            label="Underline links"
            detail="Links in messages are underlined, not only coloured."
            checked={a.underlineLinks}
            onChange={(underlineLinks) => set({ underlineLinks })}
          />
          <SwitchTile
            icon="keyboard"
            label="Always show focus rings"
            detail="A solid outline on whatever has keyboard focus."
            checked={a.focusRings}
            onChange={(focusRings) => set({ focusRings })}
          />
        </div>
      </SettingsPanelGroup>
    </Frame>
  );
}
