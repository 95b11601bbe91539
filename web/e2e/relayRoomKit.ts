/*
 * A stand-in media kit for the flows: it joins the devserver's relay room (which checks the join
 * token) and carries participants, publication states, speakers and data between pages. It has
 * no media. Installed into a page before it loads with `page.addInitScript(installRelayRoomKit)`,
 * so this function must not use anything from outside its own body.
 */
export function installRelayRoomKit() {
  type Listener = (...args: unknown[]) => void;
  const RoomEvent = {
    TrackSubscribed: "trackSubscribed",
    TrackUnsubscribed: "trackUnsubscribed",
    ActiveSpeakersChanged: "activeSpeakersChanged",
    TrackMuted: "trackMuted",
    TrackUnmuted: "trackUnmuted",
    LocalTrackPublished: "localTrackPublished",
    LocalTrackUnpublished: "localTrackUnpublished",
    TrackPublished: "trackPublished",
    TrackUnpublished: "trackUnpublished",
    ParticipantConnected: "participantConnected",
    ParticipantDisconnected: "participantDisconnected",
    ParticipantPermissionsChanged: "participantPermissionsChanged",
    DataReceived: "dataReceived",
    Reconnecting: "reconnecting",
    SignalReconnecting: "signalReconnecting",
    Reconnected: "reconnected",
    AudioPlaybackStatusChanged: "audioPlaybackChanged",
    Disconnected: "disconnected",
  };
  const DisconnectReason = { CLIENT_INITIATED: 1, DUPLICATE_IDENTITY: 2, PARTICIPANT_REMOVED: 4, ROOM_DELETED: 5, SIGNAL_CLOSE: 13 };
  const Source = { Camera: "camera", Microphone: "microphone", ScreenShare: "screen_share" };
  const PROTO_SOURCES = ["unknown", "camera", "microphone", "screen_share", "screen_share_audio"];

  class Participant {
    trackPublications = new Map<string, unknown>();
    state: Record<string, unknown> = {};
    constructor(
      public identity: string,
      public metadata = "",
    ) {}
    get isMicrophoneEnabled() {
      return this.state.mic === true;
    }
    get isCameraEnabled() {
      return this.state.camera === true;
    }
    get isScreenShareEnabled() {
      return this.state.screen === true;
    }
    getTrackPublication(_source?: string): unknown {
      return undefined;
    }
  }

  class LocalParticipant extends Participant {
    constructor(private room: Room) {
      super("");
    }
    private set(patch: Record<string, unknown>) {
      this.state = { ...this.state, ...patch };
      this.room.send({ type: "state", state: this.state });
      this.room.emit(RoomEvent.LocalTrackPublished);
    }
    async setMicrophoneEnabled(on: boolean) {
      // Flows that listen to voices give the page chromium's stand-in microphone as a local track.
      if (on && !this.mic && (globalThis as { __relayLocalAudio?: boolean }).__relayLocalAudio) {
        const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
        const track = stream.getAudioTracks()[0]!;
        this.mic = { kind: "audio", source: Source.Microphone, trackSid: `mic-${track.id}`, isMuted: false, track: { kind: "audio", mediaStreamTrack: track, attach: () => document.createElement("audio"), detach: () => [] } };
      }
      this.set({ mic: on });
    }
    mic: unknown = null;
    getTrackPublication(source?: string): unknown {
      return source === Source.Microphone && this.state.mic === true ? (this.mic ?? undefined) : undefined;
    }
    async setCameraEnabled(on: boolean) {
      this.set({ camera: on });
    }
    async setScreenShareEnabled(on: boolean) {
      this.set({ screen: on });
    }
    async publishTrack() {
      this.set({ mic: true });
    }
    async publishData(data: Uint8Array, options: { topic: string }) {
      this.room.send({ type: "data", topic: options.topic, payload: new TextDecoder().decode(data) });
    }
  }

  class Room {
    localParticipant: LocalParticipant;
    remoteParticipants = new Map<string, Participant>();
    canPlaybackAudio = true;
    private listeners = new Map<string, Set<Listener>>();
    private ws: WebSocket | null = null;
    private leaving = false;
    constructor() {
      this.localParticipant = new LocalParticipant(this);
    }
    on(event: string, listener: Listener) {
      let set = this.listeners.get(event);
      if (!set) this.listeners.set(event, (set = new Set()));
      set.add(listener);
      return this;
    }
    emit(event: string, ...args: unknown[]) {
      for (const listener of [...(this.listeners.get(event) ?? [])]) listener(...args);
    }
    send(message: unknown) {
      if (this.ws?.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify(message));
    }
    connect(url: string, token: string) {
      return new Promise<void>((resolve, reject) => {
        const ws = new WebSocket(`${url}?access_token=${encodeURIComponent(token)}`);
        this.ws = ws;
        let joined = false;
        ws.onerror = () => {
          if (!joined) reject(new Error("the media server refused the connection"));
        };
        ws.onclose = (event) => {
          if (!joined) return;
          this.emit(RoomEvent.Disconnected, this.leaving ? DisconnectReason.CLIENT_INITIATED : event.code === 4009 ? DisconnectReason.DUPLICATE_IDENTITY : event.code === 4005 ? DisconnectReason.PARTICIPANT_REMOVED : DisconnectReason.SIGNAL_CLOSE);
        };
        ws.onmessage = (event) => {
          const message = JSON.parse(String(event.data)) as Record<string, unknown>;
          if (message.type === "joined") {
            joined = true;
            this.localParticipant.identity = String(message.identity);
            for (const p of message.participants as { identity: string; metadata: string; state: Record<string, unknown> }[]) {
              const participant = new Participant(p.identity, p.metadata);
              participant.state = p.state;
              this.remoteParticipants.set(p.identity, participant);
            }
            resolve();
            this.emit(RoomEvent.ParticipantConnected);
          } else if (message.type === "participant") {
            const identity = String(message.identity);
            let participant = this.remoteParticipants.get(identity);
            const fresh = !participant;
            if (!participant) this.remoteParticipants.set(identity, (participant = new Participant(identity, String(message.metadata ?? ""))));
            participant.state = (message.state as Record<string, unknown>) ?? {};
            this.emit(fresh ? RoomEvent.ParticipantConnected : RoomEvent.TrackMuted);
            this.emit(RoomEvent.ActiveSpeakersChanged, [...this.remoteParticipants.values()].filter((p) => p.state.speaking === true));
          } else if (message.type === "left") {
            this.remoteParticipants.delete(String(message.identity));
            this.emit(RoomEvent.ParticipantDisconnected);
          } else if (message.type === "data") {
            const sender = this.remoteParticipants.get(String(message.from));
            this.emit(RoomEvent.DataReceived, new TextEncoder().encode(String(message.payload)), sender, undefined, message.topic);
          }
        };
      });
    }
    async disconnect() {
      this.leaving = true;
      this.ws?.close();
    }
    async startAudio() {}
    async startVideo() {}
    getActiveDevice() {
      return "default";
    }
    async switchActiveDevice() {
      return true;
    }
  }

  (globalThis as unknown as { __quorvaneRoomKit: unknown }).__quorvaneRoomKit = {
    Room,
    RoomEvent,
    DisconnectReason,
    Track: { Source, sourceFromProto: (n: number) => PROTO_SOURCES[n] ?? "unknown" },
    VideoPresets: { h540: { resolution: { width: 960, height: 540 } } },
    getLocalDevices: async (kind: string) => (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === kind),
  };
}
