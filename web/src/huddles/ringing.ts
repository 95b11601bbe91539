import { useEffect } from "react";
import { readSoundPrefs } from "../lib/preferences";
import { isQuiet } from "../lib/shell";
import { playHuddleRing } from "../workspace/notify";

/** How often a ring sounds, and for how long in all: huddles that ring you and meetings that start. */
export const RING_EVERY_MS = 3200;
export const RING_FOR_MS = 32_000;

/** Rings while `ringKey` (the huddles ringing now) is not empty. */
export function useRingSound(ringKey: string): void {
  useEffect(() => {
    if (!ringKey) return;
    const sounds = readSoundPrefs();
    if (!sounds.sounds || isQuiet()) return;
    const first = Date.now();
    void playHuddleRing(sounds.volume);
    const timer = setInterval(() => {
      if (Date.now() - first > RING_FOR_MS) {
        clearInterval(timer);
        return;
      }
      void playHuddleRing(sounds.volume);
    }, RING_EVERY_MS);
    return () => clearInterval(timer);
  }, [ringKey]);
}
