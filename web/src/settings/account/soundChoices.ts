/** The sound choice of one notification kind, as the preferences store it. */
import type { NotifyKind, SoundPrefs } from "../../lib/preferences";

export type SoundWhen = "always" | "behind" | "off";

export const SOUND_WHEN: readonly { id: SoundWhen; label: string }[] = [
  { id: "always", label: "Always, except the chat I'm in" },
  { id: "behind", label: "Only when Quorvane is behind" },
  { id: "off", label: "Off" },
];

export function soundWhen(prefs: SoundPrefs, kind: NotifyKind): SoundWhen {
  if (!prefs.sound[kind]) return "off";
  return prefs.whenFocused[kind] ? "always" : "behind";
}

/** "Off" leaves the focus choice as it was, so turning the sound back on restores it. */
export function withSoundWhen(prefs: SoundPrefs, kind: NotifyKind, when: SoundWhen): SoundPrefs {
  const sound = { ...prefs.sound, [kind]: when !== "off" };
  const whenFocused = when === "off" ? prefs.whenFocused : { ...prefs.whenFocused, [kind]: when === "always" };
  return { ...prefs, sound, whenFocused };
}
