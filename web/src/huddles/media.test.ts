import { describe, expect, it, vi } from "vitest";
import { HuddleMedia, LOST_CONNECTION, NEWER_SERVER_TEXTS, OTHER_DEVICE } from "./media";
import type { KitListener, RoomKit } from "./roomKit";

/*
 * A scripted room: tests add participants and publications, then fire the room's events.
 */
interface FakePub {
  kind: string;
  source: string;
  trackSid: string;
  track?: { kind: string; mediaStreamTrack: { id: string }; attach: () => HTMLElement; detach: () => HTMLElement[] };
  isMuted: boolean;
}
class FakeParticipant {
  trackPublications = new Map<string, FakePub>();
  permissions?: { canPublish: boolean; canPublishData: boolean; canPublishSources: number[] };
  isMicrophoneEnabled = false;
  isCameraEnabled = false;
  isScreenShareEnabled = false;
  constructor(
    public identity: string,
    public metadata = "",
  ) {}
  getTrackPublication(source: string) {
    return [...this.trackPublications.values()].find((p) => p.source === source);
  }
  video(sid: string, source: "camera" | "screen_share") {
    this.trackPublications.set(sid, { kind: "video", source, trackSid: sid, isMuted: false, track: { kind: "video", mediaStreamTrack: { id: sid }, attach: () => document.createElement("video"), detach: () => [] } });
  }
}
class FakeLocal extends FakeParticipant {
  setMicrophoneEnabled = vi.fn(async (on: boolean) => {
    this.isMicrophoneEnabled = on;
  });
  setCameraEnabled = vi.fn(async (on: boolean) => {
    this.isCameraEnabled = on;
  });
  setScreenShareEnabled = vi.fn(async (on: boolean) => {
    this.isScreenShareEnabled = on;
  });
  publishData = vi.fn(async () => undefined);
}
class FakeRoom {
  static last: FakeRoom;
  localParticipant = new FakeLocal("me");
  remoteParticipants = new Map<string, FakeParticipant>();
  canPlaybackAudio = true;
  listeners = new Map<string, KitListener[]>();
  connect = vi.fn(async () => undefined);
  disconnect = vi.fn(async () => undefined);
  startAudio = vi.fn(async () => undefined);
  startVideo = vi.fn(async () => undefined);
  constructor() {
    FakeRoom.last = this;
  }
  on(event: string, listener: KitListener) {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
  }
  fire(event: string, ...args: unknown[]) {
    for (const listener of this.listeners.get(event) ?? []) listener(...args);
  }
  getActiveDevice() {
    return undefined;
  }
  async switchActiveDevice() {}
}

const kit = {
  Room: FakeRoom,
  RoomEvent: Object.fromEntries(
    ["TrackSubscribed", "TrackUnsubscribed", "ActiveSpeakersChanged", "TrackMuted", "TrackUnmuted", "LocalTrackPublished", "LocalTrackUnpublished", "TrackPublished", "TrackUnpublished", "ParticipantConnected", "ParticipantDisconnected", "ParticipantPermissionsChanged", "DataReceived", "Reconnecting", "SignalReconnecting", "Reconnected", "AudioPlaybackStatusChanged", "Disconnected"].map((n) => [n, n]),
  ),
  DisconnectReason: { DUPLICATE_IDENTITY: 2, PARTICIPANT_REMOVED: 4, ROOM_DELETED: 5 },
  Track: { Source: { Camera: "camera", Microphone: "microphone", ScreenShare: "screen_share" }, sourceFromProto: (n: number) => ["unknown", "camera", "microphone", "screen_share"][n] ?? "unknown" },
  VideoPresets: { h540: { resolution: {} } },
  getLocalDevices: async () => [
    { deviceId: "a", label: "", kind: "audioinput" },
    { deviceId: "", label: "ghost", kind: "audioinput" },
    { deviceId: "b", label: "USB mic", kind: "audioinput" },
  ],
} as unknown as RoomKit;

async function connected(muted = true) {
  const media = new HuddleMedia(async () => kit);
  await media.connect("wss://media", "tok", { muted });
  return { media, room: FakeRoom.last };
}
const bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

describe("huddle media over a scripted room", () => {
  it("goes live, and joining muted never asks for the microphone", async () => {
    const { media, room } = await connected(true);
    expect(media.snapshot().phase).toBe("live");
    expect(room.localParticipant.setMicrophoneEnabled).not.toHaveBeenCalled();
    await media.setMuted(false);
    expect(room.localParticipant.setMicrophoneEnabled).toHaveBeenCalledWith(true);
    expect(media.snapshot().muted).toBe(false);
  });

  /** The media kit's own connection failure, as it makes them. */
  const kitFailure = (message: string, reason: number, status?: number) => Object.assign(new Error(message), { name: "ConnectionError", reason, status });

  it.each([
    ["the kit gives up first", kitFailure("could not establish signal connection: signal connection timed out while waiting for the first message", 5), "its media server didn't answer."],
    ["the address isn't reachable", kitFailure("could not establish signal connection: Failed to fetch", 1, 404), "its media server didn't answer."],
    ["something else fails", new TypeError("no route"), "its media server didn't answer."],
    ["the media server refuses the pass", kitFailure("could not establish signal connection: invalid token", 0, 401), "its media server didn't let you in."],
  ])("fails to connect in its own words when %s, and ends", async (_name, failure, cause) => {
    const media = new HuddleMedia(async () => ({ ...kit, Room: class extends FakeRoom { connect = vi.fn(async () => Promise.reject(failure)); } }) as unknown as RoomKit);
    const joining = media.connect("u", "t", { muted: true });
    await expect(joining).rejects.toThrow(new Error(`Couldn't connect to the huddle: ${cause}`));
    expect(media.snapshot()).toMatchObject({ phase: "ended", error: null });
  });

  it("says the app couldn't load what huddles need when the media kit doesn't load", async () => {
    const media = new HuddleMedia(async () => Promise.reject(new TypeError("Failed to fetch dynamically imported module: /assets/livekitKit.js")));
    await expect(media.connect("u", "t", { muted: true })).rejects.toThrow(new Error("Couldn't connect to the huddle: the app couldn't load what huddles need. Reload it and try again."));
    expect(media.snapshot()).toMatchObject({ phase: "ended", error: null });
  });

  it("gives up joining after 20 seconds when the address answers but no media server does, and ends", async () => {
    vi.useFakeTimers();
    try {
      const media = new HuddleMedia(async () => ({ ...kit, Room: class extends FakeRoom { connect = vi.fn(() => new Promise<undefined>(() => undefined)); } }) as unknown as RoomKit);
      const joining = media.connect("wss://not-media.example", "t", { muted: true }).then(
        () => null,
        (failure: unknown) => failure as Error,
      );
      await vi.advanceTimersByTimeAsync(19_999);
      expect(media.snapshot().phase).not.toBe("ended");
      await vi.advanceTimersByTimeAsync(1);
      expect((await joining)?.message).toBe("Couldn't connect to the huddle: its media server didn't answer.");
      expect(media.snapshot()).toMatchObject({ phase: "ended", error: null });
      media.disconnect();
      expect(FakeRoom.last.disconnect).toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("lists screens before cameras", async () => {
    const { media, room } = await connected();
    const ana = new FakeParticipant("ana");
    ana.video("cam-a", "camera");
    const bo = new FakeParticipant("bo");
    bo.video("scr-b", "screen_share");
    room.localParticipant.video("scr-me", "screen_share");
    room.remoteParticipants.set("ana", ana).set("bo", bo);
    room.fire("TrackPublished");
    expect(media.snapshot().videos.map((v) => v.sid)).toEqual(["scr-me", "scr-b", "cam-a"]);
    expect(media.snapshot().present).toEqual(["ana", "bo", "me"]);
  });

  it("takes only known reactions, and drops data nobody listens to", async () => {
    const { media, room } = await connected();
    const ana = new FakeParticipant("ana");
    const seen: string[] = [];
    media.onReaction((r) => seen.push(`${r.memberId}:${r.emoji}`));
    room.fire("DataReceived", bytes({ emoji: "💩" }), ana, undefined, "huddle.reaction");
    room.fire("DataReceived", bytes({ emoji: "🔥" }), ana, undefined, "huddle.reaction");
    room.fire("DataReceived", bytes({ emoji: "🔥" }), undefined, undefined, "huddle.reaction");
    expect(seen).toEqual(["ana:🔥"]);
    const parse = vi.spyOn(JSON, "parse");
    room.fire("DataReceived", bytes({ t: "clear", b: "wb" }), ana, undefined, "huddle.draw");
    expect(parse).not.toHaveBeenCalled();
    parse.mockRestore();
    const draw = vi.fn();
    media.onData("huddle.draw", draw);
    room.fire("DataReceived", bytes({ t: "clear", b: "wb" }), ana, undefined, "huddle.draw");
    room.fire("DataReceived", new TextEncoder().encode("{broken"), ana, undefined, "huddle.draw");
    expect(draw).toHaveBeenCalledTimes(1);
    expect(draw).toHaveBeenCalledWith({ t: "clear", b: "wb" }, "ana");
  });

  it.each<[string, number | undefined, string | null]>([
    ["another device", 2, OTHER_DEVICE],
    ["removed", 4, null],
    ["room deleted", 5, null],
    ["no reason", undefined, null],
    ["a lost signal", 13, LOST_CONNECTION],
  ])("reads a disconnect for %s", async (_name, reason, error) => {
    const { media, room } = await connected();
    room.fire("Disconnected", reason);
    expect(media.snapshot()).toMatchObject({ phase: "ended", error });
  });

  it("ends without an error when this side leaves", async () => {
    const { media, room } = await connected();
    media.disconnect();
    room.fire("Disconnected", 13);
    expect(media.snapshot()).toMatchObject({ phase: "ended", error: null, videos: [], sharing: false });
  });

  it("keeps the error when the screen picker is cancelled, and names a server too old for cameras", async () => {
    const { media, room } = await connected();
    const cancelled = Object.assign(new Error("Permission denied"), { name: "NotAllowedError" });
    room.localParticipant.setScreenShareEnabled.mockRejectedValueOnce(cancelled);
    await media.setSharing(true);
    expect(media.snapshot().error).toBeNull();
    room.localParticipant.setCameraEnabled.mockRejectedValueOnce(new Error("insufficient permissions to publish"));
    await media.setCamera(true);
    expect(media.snapshot().error).toBe(NEWER_SERVER_TEXTS.camera);
    room.localParticipant.setScreenShareEnabled.mockRejectedValueOnce(cancelled);
    await media.setSharing(true);
    expect(media.snapshot().error).toBe(NEWER_SERVER_TEXTS.camera);
  });

  it("reads what the server allows, and names devices without labels", async () => {
    const { media, room } = await connected();
    room.localParticipant.permissions = { canPublish: true, canPublishData: false, canPublishSources: [2] };
    room.fire("ParticipantPermissionsChanged");
    expect(media.snapshot().allowed).toEqual({ camera: false, screen: false, reactions: false });
    expect(await media.devices("audioinput")).toEqual({ list: [{ id: "a", label: "Microphone 1" }, { id: "b", label: "USB mic" }], active: "default" });
  });
});
