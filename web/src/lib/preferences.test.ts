// @vitest-environment jsdom
import {
  COLLAPSED_PREVIEWS_KEY,
  decideNotification,
  defaultSoundPrefs,
  FILE_PREVIEWS_KEY,
  filePreviewsOn,
  isPreviewCollapsed,
  JOIN_MUTED_KEY,
  joinMutedPref,
  notificationKind,
  NotificationBurst,
  NOTIFICATIONS_KEY,
  OLD_SOUNDS_KEY,
  readNotificationPrefs,
  readSoundPrefs,
  readTheme,
  setPreviewCollapsed,
  SOUNDS_KEY,
  THEME_KEY,
  toastsEnabled,
  writeSoundPrefs,
  type NotificationContext,
  type NotificationPrefs,
  type NotifyKind,
} from "./preferences";

beforeEach(() => localStorage.clear());

describe("stored preferences", () => {
  it.each([
    [NOTIFICATIONS_KEY, toastsEnabled, [["off", false], ["on", true], ["OFF", true], [null, true]]],
    [FILE_PREVIEWS_KEY, filePreviewsOn, [["off", false], ["yes", true], [null, true]]],
    [JOIN_MUTED_KEY, joinMutedPref, [["on", true], ["true", false], [null, false]]],
  ] as const)("%s reads exactly as its rule says", (key, read, table) => {
    for (const [stored, expected] of table) {
      if (stored === null) localStorage.removeItem(key);
      else localStorage.setItem(key, stored);
      expect(read()).toBe(expected);
    }
  });

  it("reads the theme, falling back to system", () => {
    localStorage.setItem(THEME_KEY, "dark");
    expect(readTheme()).toBe("dark");
    localStorage.setItem(THEME_KEY, "blue");
    expect(readTheme()).toBe("system");
  });

  it("falls back to defaults when storage throws", () => {
    const spy = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    try {
      expect(readNotificationPrefs()).toEqual({ toasts: true, ...defaultSoundPrefs() });
    } finally {
      spy.mockRestore();
    }
  });
});

describe("sound preferences", () => {
  it.each([
    ["a volume of 3", { volume: 3 }, 1],
    ["a volume of -1", { volume: -1 }, 0],
    ["a volume that isn't a number", { volume: "loud" }, 0.8],
  ])("reads %s", (_, stored, volume) => {
    localStorage.setItem(SOUNDS_KEY, JSON.stringify(stored));
    expect(readSoundPrefs().volume).toBe(volume);
  });

  it("reads the old key without its focus choices, and stops reading it once the new key is written", () => {
    localStorage.setItem(
      OLD_SOUNDS_KEY,
      JSON.stringify({ sounds: false, sound: { agent: false, mention: "no" }, whenFocused: { message: true, error: false } }),
    );
    const migrated = readSoundPrefs();
    expect(migrated.sounds).toBe(false);
    expect(migrated.sound).toEqual({ ...defaultSoundPrefs().sound, agent: false });
    expect(migrated.whenFocused).toEqual(defaultSoundPrefs().whenFocused);

    writeSoundPrefs({ ...migrated, whenFocused: { ...migrated.whenFocused, message: true } });
    expect(readSoundPrefs().whenFocused.message).toBe(true);
    localStorage.setItem(OLD_SOUNDS_KEY, JSON.stringify({ sounds: true }));
    expect(readSoundPrefs().sounds).toBe(false);
  });

  it("answers the defaults for broken JSON", () => {
    localStorage.setItem(SOUNDS_KEY, "{");
    expect(readSoundPrefs()).toEqual(defaultSoundPrefs());
  });
});

describe("collapsed previews", () => {
  it("keeps only the last 500 ids and tolerates a broken list", () => {
    localStorage.setItem(COLLAPSED_PREVIEWS_KEY, JSON.stringify(["x", 3]));
    expect(isPreviewCollapsed("x")).toBe(false);
    localStorage.setItem(COLLAPSED_PREVIEWS_KEY, JSON.stringify(Array.from({ length: 500 }, (_, i) => `f${i}`)));
    setPreviewCollapsed("f501", true);
    expect(isPreviewCollapsed("f0")).toBe(false);
    expect(isPreviewCollapsed("f1")).toBe(true);
    expect(isPreviewCollapsed("f501")).toBe(true);
    setPreviewCollapsed("f1", false);
    expect(isPreviewCollapsed("f1")).toBe(false);
  });
});

describe("notificationKind", () => {
  it.each([
    [{ needsYou: true, fromAgent: true }, "needsYou"],
    [{ fromAgent: true, mentionsYou: true }, "agent"],
    [{ mentionsYou: true }, "mention"],
    [{ directMessage: true }, "mention"],
    [{}, "message"],
  ] as const)("%j is %s", (facts, kind) => {
    expect(notificationKind(facts)).toBe(kind);
  });
});

describe("decideNotification", () => {
  const prefs = (change: Partial<NotificationPrefs> = {}): NotificationPrefs => ({ toasts: true, ...defaultSoundPrefs(), ...change });
  const context = (change: Partial<NotificationContext> = {}): NotificationContext => ({
    quiet: false,
    muted: false,
    focused: false,
    viewing: false,
    audioReady: true,
    ...change,
  });
  const silent = { toast: false, sound: null, osSound: false };

  it.each<[string, NotifyKind, Partial<NotificationPrefs>, Partial<NotificationContext>, object]>([
    ["a message in the background", "message", {}, {}, { toast: true, sound: "message", osSound: false }],
    ["a message in the room on screen", "message", {}, { focused: true, viewing: true }, silent],
    ["a message elsewhere while focused", "message", {}, { focused: true }, { toast: true, sound: null, osSound: false }],
    ["a mention elsewhere while focused", "mention", {}, { focused: true }, { toast: true, sound: "mention", osSound: false }],
    ["needsYou on screen", "needsYou", {}, { focused: true, viewing: true }, { toast: false, sound: "needsYou", osSound: false }],
    ["an error on screen", "error", {}, { focused: true, viewing: true }, { toast: false, sound: "error", osSound: false }],
    ["an agent on screen", "agent", {}, { focused: true, viewing: true }, silent],
    ["a mention before any gesture", "mention", {}, { audioReady: false }, { toast: true, sound: null, osSound: true }],
    ["no toasts and no gesture", "mention", { toasts: false }, { audioReady: false }, silent],
    ["do not disturb, even needsYou", "needsYou", {}, { quiet: true }, silent],
    ["a muted place", "needsYou", {}, { muted: true }, silent],
    ["volume 0", "mention", { volume: 0 }, { audioReady: false }, { toast: true, sound: null, osSound: false }],
    ["sounds off", "mention", { sounds: false }, {}, { toast: true, sound: null, osSound: false }],
    ["this kind's sound off", "agent", { sound: { ...defaultSoundPrefs().sound, agent: false } }, {}, { toast: true, sound: null, osSound: false }],
    ["toasts off, sound on", "message", { toasts: false }, {}, { toast: false, sound: "message", osSound: false }],
  ])("%s", (_, kind, prefChange, contextChange, decision) => {
    expect(decideNotification(kind, prefs(prefChange), context(contextChange))).toEqual(decision);
  });
});

describe("NotificationBurst", () => {
  it("shows the first of a window, holds the rest, and releases them only after the window", () => {
    const burst = new NotificationBurst<string>(5000);
    expect(burst.offer("room:1", "a", 0)).toBe("show");
    expect(burst.offer("room:1", "b", 1000)).toBe("held");
    expect(burst.offer("room:2", "x", 1000)).toBe("show");
    expect(burst.offer("room:1", "c", 4000)).toBe("held");
    expect(burst.release("room:1", 4999)).toEqual([]);
    expect(burst.heldUntil("room:1")).toBe(5000);
    expect(burst.release("room:1", 5000)).toEqual(["b", "c"]);
    expect(burst.offer("room:1", "d", 5001)).toBe("show");
  });
});
