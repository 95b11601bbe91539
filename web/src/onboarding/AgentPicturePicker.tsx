import { useRef, type KeyboardEvent } from "react";
import { PORTRAIT_IDS, randomPortraitId, type AgentAppearance, type PortraitId } from "../api/agentAvatars";
import { PORTRAIT_ASSETS } from "../lib/portraits";
import { PictureUpload } from "../profile/PictureUpload";
import { Button, Icon } from "../ui";
import "./agentPicture.css";

/** Another random portrait, never the one shown now. */
export function shufflePortrait(current: PortraitId, draw: () => PortraitId = randomPortraitId): PortraitId {
  const next = draw();
  if (next !== current) return next;
  return PORTRAIT_IDS[(PORTRAIT_IDS.indexOf(current) + 1) % PORTRAIT_IDS.length]!;
}

function readAsDataUrl(picture: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("Couldn't prepare the photo.")));
    reader.onerror = () => reject(new Error("Couldn't prepare the photo."));
    reader.readAsDataURL(picture);
  });
}

export interface AgentPicturePickerProps {
  value: AgentAppearance;
  onChange: (value: AgentAppearance) => void;
  /** The workspace keeps files, which a photo of one's own needs. */
  canStore: boolean;
}

/** An agent's picture: one of the built-in portraits, or a photo of one's own. */
export function AgentPicturePicker({ value, onChange, canStore }: AgentPicturePickerProps) {
  const grid = useRef<HTMLDivElement>(null);
  const chosen = value.portraitId;
  const custom = value.customPhoto ?? null;
  const tabbable = custom ? PORTRAIT_IDS[0] : chosen;

  const choose = (id: PortraitId, focus = false) => {
    onChange({ portraitId: id });
    if (focus) requestAnimationFrame(() => grid.current?.querySelector<HTMLElement>(`[data-portrait="${id}"]`)?.focus());
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const at = PORTRAIT_IDS.indexOf(chosen);
    const last = PORTRAIT_IDS.length - 1;
    let next: number | null = null;
    if (event.key === "ArrowRight" || event.key === "ArrowDown") next = at >= last ? 0 : at + 1;
    else if (event.key === "ArrowLeft" || event.key === "ArrowUp") next = at <= 0 ? last : at - 1;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = last;
    if (next === null) return;
    event.preventDefault();
    choose(PORTRAIT_IDS[next]!, true);
  };

  return (
    <section className="ob-picture" aria-label="Agent picture">
      <div className="ob-picture__head">
        <h3>Agent picture</h3>
        <Button size="sm" variant="ghost" icon="refresh-cw" onClick={() => choose(shufflePortrait(chosen))}>
          Shuffle
        </Button>
      </div>
      <PictureUpload
        preview={<img className="ob-picture__preview" src={custom ?? PORTRAIT_ASSETS[chosen]} alt="Selected agent picture" width={56} height={56} />}
        hasPicture={Boolean(custom)}
        label="photo"
        cropTitle="Agent profile picture"
        note={canStore ? "Choose a portrait or upload your own photo." : "Choose a portrait or upload a photo. It stays on this device until workspace file storage is set up."}
        onUpload={async (picture) => onChange({ portraitId: chosen, customPhoto: await readAsDataUrl(picture) })}
        onRemove={() => onChange({ portraitId: chosen })}
      />
      <div ref={grid} className="ob-picture__grid" role="radiogroup" aria-label="Choose an agent portrait" onKeyDown={onKeyDown}>
        {PORTRAIT_IDS.map((id) => {
          const on = !custom && id === chosen;
          return (
            <button
              key={id}
              type="button"
              role="radio"
              data-portrait={id}
              aria-checked={on}
              aria-label={id.replace(/-/g, " ")}
              tabIndex={id === tabbable ? 0 : -1}
              className={on ? "ob-portrait ob-portrait--on" : "ob-portrait"}
              onClick={() => choose(id)}
            >
              <img src={PORTRAIT_ASSETS[id]} alt="" width={44} height={44} draggable={false} />
              {on ? <Icon name="check" size={12} className="ob-portrait__check" /> : null}
            </button>
          );
        })}
      </div>
    </section>
  );
}
