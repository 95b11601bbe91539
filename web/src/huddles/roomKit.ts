/*
 * The one seam between the huddle media and the media SDK: exactly what the media uses of it.
 * The SDK module satisfies this interface at compile time (see livekitKit.ts); tests hand
 * `HuddleMedia` a scripted room instead.
 */

/* eslint-disable @typescript-eslint/no-explicit-any */
export type KitListener = (...args: any[]) => void;

export interface KitTrack {
  readonly kind: string;
  readonly sid?: string;
  readonly mediaStreamTrack: MediaStreamTrack;
  attach(): HTMLMediaElement;
  attach(element: HTMLMediaElement): HTMLMediaElement;
  detach(): HTMLMediaElement[];
  detach(element: HTMLMediaElement): HTMLMediaElement;
}

interface KitPublication {
  readonly kind: string;
  readonly source: string;
  readonly trackSid: string;
  readonly track?: KitTrack;
  readonly isMuted: boolean;
}

interface KitPermissions {
  canPublish: boolean;
  canPublishData: boolean;
  canPublishSources: readonly number[];
}

export interface KitParticipant {
  readonly identity: string;
  readonly metadata?: string;
  readonly trackPublications: ReadonlyMap<string, KitPublication>;
  readonly permissions?: KitPermissions;
  getTrackPublication(source: any): KitPublication | undefined;
  readonly isMicrophoneEnabled: boolean;
  readonly isCameraEnabled: boolean;
  readonly isScreenShareEnabled: boolean;
}

interface KitLocalParticipant extends KitParticipant {
  setMicrophoneEnabled(enabled: boolean): Promise<unknown>;
  setCameraEnabled(enabled: boolean): Promise<unknown>;
  setScreenShareEnabled(enabled: boolean, capture?: any, publish?: any): Promise<unknown>;
  publishData(data: Uint8Array<ArrayBuffer>, options: { reliable: boolean; topic: string }): Promise<void>;
  /** An agent's voice, published from a track this window makes. */
  publishTrack(track: MediaStreamTrack, options: { name: string; source: any }): Promise<unknown>;
}

export interface KitRoom {
  readonly localParticipant: KitLocalParticipant;
  readonly remoteParticipants: ReadonlyMap<string, KitParticipant>;
  readonly canPlaybackAudio: boolean;
  connect(url: string, token: string, options: { autoSubscribe: boolean }): Promise<void>;
  disconnect(): Promise<void>;
  startAudio(): Promise<void>;
  startVideo(): Promise<void>;
  getActiveDevice(kind: MediaDeviceKind): string | undefined;
  switchActiveDevice(kind: MediaDeviceKind, deviceId: string): Promise<unknown>;
  on(event: any, listener: KitListener): unknown;
}

export interface RoomKit {
  Room: new (options: any) => KitRoom;
  RoomEvent: Record<
    | "TrackSubscribed"
    | "TrackUnsubscribed"
    | "ActiveSpeakersChanged"
    | "TrackMuted"
    | "TrackUnmuted"
    | "LocalTrackPublished"
    | "LocalTrackUnpublished"
    | "TrackPublished"
    | "TrackUnpublished"
    | "ParticipantConnected"
    | "ParticipantDisconnected"
    | "ParticipantPermissionsChanged"
    | "DataReceived"
    | "Reconnecting"
    | "SignalReconnecting"
    | "Reconnected"
    | "AudioPlaybackStatusChanged"
    | "Disconnected",
    string
  >;
  DisconnectReason: { DUPLICATE_IDENTITY: number; PARTICIPANT_REMOVED: number; ROOM_DELETED: number };
  Track: { Source: { Camera: string; Microphone: string; ScreenShare: string }; sourceFromProto(source: any): string };
  VideoPresets: { h540: { resolution: unknown } };
  getLocalDevices(kind: MediaDeviceKind, requestPermissions: boolean): Promise<MediaDeviceInfo[]>;
}
