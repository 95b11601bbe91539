import { describe, expect, it } from "vitest";
import { defaultSoundPrefs } from "../../lib/preferences";
import { soundWhen, withSoundWhen } from "./soundChoices";

describe("SOUND_WHEN", () => {
  it("maps each choice onto the sound and focus flags, Off keeping the focus choice", () => {
    const start = defaultSoundPrefs();
    const behind = withSoundWhen(start, "needsYou", "behind");
    expect([behind.sound.needsYou, behind.whenFocused.needsYou]).toEqual([true, false]);
    const off = withSoundWhen(start, "needsYou", "off");
    expect([off.sound.needsYou, off.whenFocused.needsYou]).toEqual([false, true]);
    const always = withSoundWhen(withSoundWhen(start, "message", "off"), "message", "always");
    expect([always.sound.message, always.whenFocused.message]).toEqual([true, true]);
    expect([soundWhen(start, "message"), soundWhen(start, "mention"), soundWhen(off, "needsYou"), soundWhen(behind, "needsYou")]).toEqual(["behind", "always", "off", "behind"]);
    expect(start.sound).toEqual(defaultSoundPrefs().sound);
  });
});
