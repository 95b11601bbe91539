import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type CSSProperties, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { joinMutedPref, setJoinMuted } from "../lib/preferences";
import { Avatar, Icon, useDocument, useEscapeLayer, useToast } from "../ui";
import { useFollowLayout } from "../ui/popover";
import { useWorkspace } from "../workspace/context";
import { canManageRoom } from "../conversations/roomRules";
import { formatCallClock } from "../voice/callClock";
import { useHuddles } from "./context";
import { drawingBoardFor } from "./drawing";
import { useClock } from "./entry";
import { InviteDialog } from "./InviteDialog";
import { KnockPanel, useGuestTools } from "./KnockPanel";
import { useHuddleLookup } from "./lookup";
import { HUDDLE_REACTIONS, NEWER_SERVER_TEXTS, canCaptureScreen, canChooseOutput, type HuddleMedia, type HuddleReaction, type VideoFeed } from "./media";
import { LEAVE_SHORTCUT, MUTE_SHORTCUT } from "./shortcuts";
import { gridColumns, huddleStatus, pickScreenLayout, stagePeople, type ScreenMode, type StagePerson } from "./stageRules";
import { marksLabels, marksState, marksSupported } from "./marks";
import { ScreenMarksOverlay } from "./ScreenMarksOverlay";
import { ScreenDrawing, WhiteboardPanel, type Pen } from "./WhiteboardPanel";
import { firstName, huddlePlaceName } from "./words";
import { AgentStatusNotices, AgentTile } from "./AgentViews";
import { notesButtonLabel, notesStatusNotice } from "./notesWords";

/** A round control of the bar, its tooltip its label. */
function Control({ icon, label, on, off, disabled, onClick, children }: { icon: Parameters<typeof Icon>[0]["name"]; label: string; on?: boolean; off?: boolean; disabled?: boolean; onClick: () => void; children?: ReactNode }) {
  const classes = ["hw-control"];
  if (on) classes.push("hw-control--on");
  if (off) classes.push("hw-control--off");
  return (
    <span className="hw-control-wrap">
      <button type="button" className={classes.join(" ")} title={label} aria-label={label} aria-pressed={on || off ? true : undefined} disabled={disabled} onClick={onClick}>
        <Icon name={icon} size={18} />
      </button>
      {children}
    </span>
  );
}

const POPOVER_GAP = 8;
const POPOVER_EDGE = 8;

/** Where a huddle popover sits: above its control (below when there is more room there), kept inside the window. */
function placeHuddlePopover(control: { left: number; top: number; bottom: number }, size: { width: number }, view: { width: number; height: number }): CSSProperties {
  const left = Math.max(POPOVER_EDGE, Math.min(control.left, view.width - size.width - POPOVER_EDGE));
  const roomAbove = control.top - POPOVER_GAP - POPOVER_EDGE;
  const roomBelow = view.height - control.bottom - POPOVER_GAP - POPOVER_EDGE;
  return roomAbove >= roomBelow
    ? { position: "fixed", left, bottom: view.height - control.top + POPOVER_GAP, maxHeight: roomAbove }
    : { position: "fixed", left, top: control.bottom + POPOVER_GAP, maxHeight: roomBelow };
}

/**
 * A popover of a huddle control. It is drawn on the window's body layer, placed against its control,
 * so the in-page huddle window's rounded, clipped box never cuts it off. It closes on a press
 * outside it and its control, and on Escape as the innermost layer.
 */
function HuddlePopover({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }) {
  const marker = useRef<HTMLSpanElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const { doc, win } = useDocument();
  const [style, setStyle] = useState<CSSProperties>({ position: "fixed", visibility: "hidden" });
  useEscapeLayer(true, onClose);
  useFollowLayout(true, () => {
    const control = marker.current?.parentElement;
    if (!control || !box.current) return;
    const rect = control.getBoundingClientRect();
    setStyle(placeHuddlePopover(rect, { width: box.current.offsetWidth }, { width: win.innerWidth, height: win.innerHeight }));
  });
  useEffect(() => {
    const onDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      const control = marker.current?.parentElement;
      if (target && (control?.contains(target) || box.current?.contains(target))) return;
      if (target instanceof Element && target.closest(".qv-select__menu")) return;
      onClose();
    };
    doc.addEventListener("pointerdown", onDown, true);
    return () => doc.removeEventListener("pointerdown", onDown, true);
  }, [doc, onClose]);
  return (
    <span ref={marker} hidden>
      {createPortal(
        <div ref={box} className="hw-popover" role="dialog" aria-label={label} style={style}>
          {children}
        </div>,
        doc.body,
      )}
    </span>
  );
}

type DeviceKind = "audioinput" | "audiooutput" | "videoinput";

/** The device choices of the microphone and speaker, or of the camera. */
function DeviceChoices({ media, kinds }: { media: HuddleMedia; kinds: DeviceKind[] }) {
  const [lists, setLists] = useState<Partial<Record<DeviceKind, { list: { id: string; label: string }[]; active: string }>>>({});
  const [joinMuted, setJoinMutedState] = useState(joinMutedPref);
  const outputs = canChooseOutput();
  useEffect(() => {
    let active = true;
    const read = () => {
      for (const kind of kinds) {
        if (kind === "audiooutput" && !outputs) continue;
        void media.devices(kind).then((found) => active && setLists((now) => ({ ...now, [kind]: found })));
      }
    };
    read();
    navigator.mediaDevices?.addEventListener?.("devicechange", read);
    return () => {
      active = false;
      navigator.mediaDevices?.removeEventListener?.("devicechange", read);
    };
  }, [kinds, media, outputs]);
  const words: Record<DeviceKind, string> = { audioinput: "Microphone", audiooutput: "Speaker", videoinput: "Camera" };
  return (
    <div className="hw-devices">
      {kinds.map((kind) =>
        kind === "audiooutput" && !outputs ? (
          <p key={kind} className="hw-devices__note">
            Sound plays through the system's output. Change it in your system's sound settings.
          </p>
        ) : (
          <label key={kind} className="hw-devices__row">
            <span>{words[kind]}</span>
            <select
              value={lists[kind]?.active ?? "default"}
              onChange={(event) => {
                void media.useDevice(kind, event.target.value).then(() => media.devices(kind).then((found) => setLists((now) => ({ ...now, [kind]: found }))));
              }}
            >
              {(lists[kind]?.list ?? []).map((d) => (
                <option key={d.id} value={d.id}>
                  {d.label}
                </option>
              ))}
            </select>
          </label>
        ),
      )}
      {kinds.includes("audioinput") ? (
        <label className="hw-devices__toggle">
          <input
            type="checkbox"
            checked={joinMuted}
            onChange={(event) => {
              setJoinMuted(event.target.checked);
              setJoinMutedState(event.target.checked);
            }}
          />
          Join huddles with my microphone off
        </label>
      ) : null}
    </div>
  );
}

/** A video track shown in an element. */
function VideoView({ media, sid, label, fit, mirrored }: { media: HuddleMedia; sid: string; label: string; fit: "cover" | "contain"; mirrored?: boolean }) {
  const ref = useRef<HTMLVideoElement>(null);
  const [blocked, setBlocked] = useState(false);
  useEffect(() => {
    const element = ref.current;
    const track = media.track(sid);
    if (!element || !track) return;
    track.attach(element);
    element.play().catch((failure: { name?: string }) => {
      if (failure?.name === "NotAllowedError") setBlocked(true);
    });
    return () => {
      track.detach(element);
    };
  }, [media, sid]);
  return (
    <span className="hw-video">
      <video ref={ref} muted playsInline autoPlay aria-label={label} style={{ objectFit: fit, transform: mirrored ? "scaleX(-1)" : undefined }} />
      {blocked ? (
        <button
          type="button"
          className="hw-video__play"
          title={`Play ${label}`}
          onClick={() => {
            void ref.current?.play().then(() => setBlocked(false), () => undefined);
            void media.startVideo();
          }}
        >
          Play
        </button>
      ) : null}
    </span>
  );
}

function PersonTile({ person, compact, speaking, muted, camera, media, canRemove, onRemove }: { person: StagePerson; compact?: boolean; speaking: boolean; muted: boolean; camera?: VideoFeed; media: HuddleMedia; canRemove?: boolean; onRemove?: () => void }) {
  const ws = useWorkspace();
  const m = ws.member(person.id);
  const name = person.me ? `${person.name} (you)` : person.name || "Someone";
  const here = person.state === "here";
  const accessible = [name, person.state === "ringing" ? "ringing" : person.state === "joining" ? "joining" : null, here && speaking ? "speaking" : null, here && muted ? "muted" : null]
    .filter(Boolean)
    .join(", ");
  const classes = ["hw-tile"];
  if (compact) classes.push("hw-tile--compact");
  if (here && speaking) classes.push("hw-tile--speaking");
  if (!here) classes.push("hw-tile--waiting");
  return (
    <div className={classes.join(" ")} role="group" aria-label={accessible}>
      {camera ? (
        <VideoView media={media} sid={camera.sid} label={person.me ? "your camera" : `${firstName(person.name)}'s camera`} fit="cover" mirrored={person.me} />
      ) : (
        <Avatar name={person.name || "Someone"} handle={m?.handle} kind={m?.kind} memberId={person.id} size={compact ? 36 : 64} />
      )}
      <span className="hw-tile__name">
        {here && muted ? <Icon name="mic-off" size={12} /> : null}
        <span>{name}</span>
        {person.guest === "link" ? (
          <span className="hw-tile__guest" title="Joined through the huddle's link, without an account">
            Guest · link
          </span>
        ) : person.guest === "member" ? (
          <span className="hw-tile__guest">Guest</span>
        ) : null}
      </span>
      {person.state === "ringing" ? <span className="hw-tile__state">Ringing…</span> : person.state === "joining" ? <span className="hw-tile__state">Joining…</span> : null}
      {!compact && canRemove && onRemove ? (
        <button type="button" className="hw-tile__remove" title={`Remove ${person.name} from the huddle`} aria-label={`Remove ${person.name} from the huddle`} onClick={onRemove}>
          <Icon name="x" size={12} />
        </button>
      ) : null}
    </div>
  );
}

interface Floating extends HuddleReaction {
  x: number;
}

function FloatingReactions({ media }: { media: HuddleMedia }) {
  const ws = useWorkspace();
  const [shown, setShown] = useState<Floating[]>([]);
  useEffect(
    () =>
      media.onReaction((reaction) => {
        const entry = { ...reaction, x: 12 + Math.random() * 76 };
        setShown((now) => [...now, entry].slice(-15));
        setTimeout(() => setShown((now) => now.filter((r) => r.id !== entry.id)), 2600);
      }),
    [media],
  );
  return (
    <div className="hw-reactions" aria-live="polite">
      {shown.map((r) => (
        <span key={r.id} className="hw-reactions__one" style={{ left: `${r.x}%` }}>
          <span className="hw-reactions__emoji">{r.emoji}</span>
          <span className="hw-reactions__who">{r.memberId === ws.me.id ? "You" : firstName(ws.displayName(r.memberId))}</span>
        </span>
      ))}
    </div>
  );
}

export type StagePane = "thread" | "notes" | null;

export interface HuddleStageProps {
  /** Drawn in the header's right end (the in-page window's buttons). */
  windowButtons?: ReactNode;
  onGoTo: () => void;
  pane: StagePane;
  onPane: (pane: StagePane) => void;
}

/** What the huddle window shows: header, stage, notices and controls. */
export function HuddleStage({ windowButtons, onGoTo, pane, onPane }: HuddleStageProps) {
  const h = useHuddles();
  const ws = useWorkspace();
  const toast = useToast();
  const lookup = useHuddleLookup();
  const record = h.current;
  const view = h.view;
  const media = h.media!;
  const live = view?.phase === "live";
  const seconds = useClock(record, live);
  const [popover, setPopover] = useState<"reactions" | "mic" | "camera" | "more" | null>(null);
  const [invite, setInvite] = useState<"people" | "agents" | null>(null);
  const [mode, setMode] = useState<ScreenMode>({ kind: "auto" });
  const order = useRef<string[]>([]);
  const guests = useGuestTools(h.current);

  const { doc } = useDocument();
  const board = useMemo(() => drawingBoardFor(media, ws.me.id), [media, ws.me.id]);
  useSyncExternalStore(board.subscribe, board.getVersion);
  const whiteboard = board.open;
  const marks = useSyncExternalStore(marksState.subscribe, marksState.get);
  // One screen at a time holds a pen.
  const [drawingOn, setDrawingOn] = useState<{ sid: string; pen: Pen } | null>(null);
  const screens = useMemo(() => view?.videos.filter((v) => v.source === "screen") ?? [], [view?.videos]);
  order.current = [...order.current.filter((sid) => screens.some((s) => s.sid === sid)), ...screens.map((s) => s.sid).filter((sid) => !order.current.includes(sid))];
  const layout = pickScreenLayout(screens, mode, order.current);
  if (!record || !view) {
    return (
      <div className="hw-stage">
        <p className="hw-status">Connecting…</p>
      </div>
    );
  }
  const place = huddlePlaceName(record, lookup);
  const people = stagePeople(record, view, lookup);
  const cameras = new Map(view.videos.filter((v) => v.source === "camera").map((v) => [v.memberId, v]));
  const status = huddleStatus({ view, rejoining: h.rejoining, aloneLeft: h.aloneLeft, record }, lookup);
  const count = record.participants.length + record.webGuests.length;
  const othersSharing = screens.filter((s) => !s.local).length;
  const conversation = ws.state.conversations.get(record.roomId);
  const canEnd = Boolean(conversation && canManageRoom(conversation, ws.me));
  const tiles = people.map((person) => (
    <PersonTile
      key={person.id}
      person={person}
      compact={screens.length > 0 || whiteboard}
      speaking={view.speaking.includes(person.id)}
      muted={person.me ? view.muted : view.silent.includes(person.id)}
      camera={cameras.get(person.id)}
      media={media}
      canRemove={person.guest === "link" && guests.canManage}
      onRemove={() => person.guestId && void guests.remove(person.guestId, person.name)}
    />
  )).concat(
    record.agents.map((entry) => <AgentTile key={`agent-${entry.agentId}`} entry={entry} compact={screens.length > 0 || whiteboard} />),
  );
  const notes = record.notes;
  const notesNotice = notesStatusNotice(notes, { meId: ws.me.id, displayName: ws.displayName });
  const notesLive = notes?.status === "on" || notes?.status === "paused";
  const pressNotes = () => {
    if (notesLive) onPane(pane === "notes" ? null : "notes");
    else void h.notesOn().then((ok) => ok && onPane("notes"));
  };
  const toggle = (which: typeof popover) => setPopover((now) => (now === which ? null : which));
  const markAuthor = (by: string) =>
    by === ws.me.id ? "You" : firstName(by.startsWith("guest:") ? (record.webGuests.find((g) => g.identity === by)?.name ?? "Guest") : ws.displayName(by) || "Someone");

  return (
    <div className="hw-stage">
      <header className="hw-header">
        <span className={live ? "hw-header__dot hw-header__dot--live" : "hw-header__dot"} aria-hidden="true" />
        <Icon name="headphones" size={14} />
        {h.member ? (
          <button type="button" className="hw-header__place" title={`Go to ${place}`} onClick={onGoTo}>
            {place}
          </button>
        ) : (
          <span className="hw-header__place">{place}</span>
        )}
        {live ? <span className="hw-header__clock">{formatCallClock(seconds)}</span> : null}
        <span className="hw-header__count" title={`${count} in the huddle`}>
          <Icon name="users" size={12} /> {count}
        </span>
        {record.locked ? (
          <span className="hw-header__locked" title="Locked: nobody new can join">
            <Icon name="lock" size={12} /> Locked
          </span>
        ) : null}
        <span className="hw-header__end">{windowButtons}</span>
      </header>

      <div className="hw-body">
        {whiteboard ? (
          <div className="hw-share">
            <div className="hw-share__big">
              <WhiteboardPanel board={board} drawing={live && view.allowed.reactions} keys={doc} target={{ roomId: record.roomId, cardMessageId: record.cardMessageId, member: h.member }} />
            </div>
            <div className="hw-strip">{tiles}</div>
          </div>
        ) : screens.length ? (
          <div className="hw-share">
            <div className={layout.big.length > 1 ? "hw-share__big hw-share__big--together" : "hw-share__big"}>
              {layout.big.map((screen) => {
                const label = screen.local ? "your screen" : `${firstName(ws.displayName(screen.memberId))}'s screen`;
                const words = screen.local ? marksLabels(marks) : null;
                return (
                  <div key={screen.sid} className="hw-screen">
                    <VideoView media={media} sid={screen.sid} label={label} fit="contain" />
                    <ScreenDrawing
                      board={board}
                      sid={screen.sid}
                      label={label}
                      drawing={live && view.allowed.reactions}
                      holding={drawingOn?.sid === screen.sid ? drawingOn.pen : null}
                      onHold={(pen) => setDrawingOn(pen ? { sid: screen.sid, pen } : null)}
                      nameOf={markAuthor}
                    />
                    <span className="hw-screen__label" title={words?.hint ?? undefined}>
                      {words ? words.label : label}
                      {words?.note ? <small> · {words.note}</small> : null}
                    </span>
                    {layout.big.length > 1 ? (
                      <button type="button" className="hw-screen__tool" title={`Show ${label} big`} aria-label={`Show ${label} big`} onClick={() => {
                        if (drawingOn && drawingOn.sid !== screen.sid) setDrawingOn(null);
                        setMode({ kind: "one", sid: screen.sid });
                      }}>
                        <Icon name="zoom-in" size={14} />
                      </button>
                    ) : layout.small.length ? (
                      <button type="button" className="hw-screen__tool" title="Show the shared screens side by side" aria-label="Show the shared screens side by side" onClick={() => setMode({ kind: "all" })}>
                        <Icon name="columns-2" size={14} />
                      </button>
                    ) : null}
                  </div>
                );
              })}
            </div>
            <div className="hw-strip">
              {layout.small.map((screen) => {
                const label = screen.local ? "your screen" : `${firstName(ws.displayName(screen.memberId))}'s screen`;
                return (
                  <div key={screen.sid} className="hw-thumb">
                    <VideoView media={media} sid={screen.sid} label={label} fit="contain" />
                    <button type="button" className="hw-thumb__pick" title={`Show ${label} big`} aria-label={`Show ${label} big`} onClick={() => setMode({ kind: "one", sid: screen.sid })} />
                    <span className="hw-thumb__label">
                      <Icon name="monitor" size={11} /> {label.charAt(0).toUpperCase() + label.slice(1)}
                    </span>
                  </div>
                );
              })}
              {tiles}
            </div>
          </div>
        ) : (
          <div className="hw-grid" style={{ gridTemplateColumns: `repeat(${gridColumns(people.length, h.expanded)}, minmax(0, 1fr))` }}>
            {tiles}
          </div>
        )}
        <FloatingReactions media={media} />
        {marksSupported ? <ScreenMarksOverlay media={media} board={board} nameOf={markAuthor} /> : null}
      </div>

      <div className="hw-notices">
        <KnockPanel record={record} />
        <AgentStatusNotices />
        {notesNotice ? (
          <p className={`hw-status hw-status--notes-${notesNotice.tone}`} role="status">
            {notesNotice.text}
            {h.notesAvailable && pane !== "notes" && notes?.status !== "paused" ? (
              <button type="button" className="hw-status__stay" onClick={() => onPane("notes")}>
                Open
              </button>
            ) : null}
            {notes?.status === "paused" && h.notesAvailable ? (
              <button type="button" className="hw-status__stay" onClick={() => void h.notesOn()}>
                Resume here
              </button>
            ) : null}
            {h.member ? (
              <button type="button" className="hw-status__stay" onClick={h.notesOff}>
                Turn off
              </button>
            ) : null}
          </p>
        ) : null}
        {status ? (
          <p className={`hw-status hw-status--${status.tone}`} role="status">
            {status.text}
            {h.aloneLeft !== null ? (
              <button type="button" className="hw-status__stay" onClick={h.stayAlone}>
                Stay
              </button>
            ) : null}
          </p>
        ) : null}
        {view.soundBlocked ? (
          <p className="hw-status">
            Sound is off until you click.{" "}
            <button type="button" className="hw-status__stay" onClick={() => void media.startSound()}>
              Turn on sound
            </button>
          </p>
        ) : null}
      </div>

      <div className="hw-controls" role="toolbar" aria-label="Huddle controls">
        {live ? (
          <Control icon={view.muted ? "mic-off" : "mic"} label={view.muted ? `Unmute (${MUTE_SHORTCUT})` : `Mute (${MUTE_SHORTCUT})`} off={view.muted} onClick={() => h.setMuted(!view.muted)}>
            <button type="button" className="hw-caret" title="Microphone and speaker" aria-label="Microphone and speaker" onClick={() => toggle("mic")}>
              <Icon name="chevron-down" size={12} />
            </button>
            {popover === "mic" ? (
              <HuddlePopover label="Microphone and speaker" onClose={() => setPopover(null)}>
                <DeviceChoices media={media} kinds={MIC_KINDS} />
              </HuddlePopover>
            ) : null}
          </Control>
        ) : null}
        {live ? (
          <Control
            icon={view.cameraOn ? "video" : "video-off"}
            label={!view.allowed.camera && !view.cameraOn ? NEWER_SERVER_TEXTS.camera : view.cameraOn ? "Turn off your camera" : "Turn on your camera"}
            on={view.cameraOn}
            disabled={!view.allowed.camera && !view.cameraOn}
            onClick={() => h.setCamera(!view.cameraOn)}
          >
            <button type="button" className="hw-caret" title="Camera" aria-label="Camera" onClick={() => toggle("camera")}>
              <Icon name="chevron-down" size={12} />
            </button>
            {popover === "camera" ? (
              <HuddlePopover label="Camera" onClose={() => setPopover(null)}>
                <DeviceChoices media={media} kinds={CAMERA_KINDS} />
              </HuddlePopover>
            ) : null}
          </Control>
        ) : null}
        {live && canCaptureScreen() ? (
          <Control
            icon={view.sharing ? "screen-share-off" : "screen-share"}
            label={
              !view.sharing && othersSharing >= 2
                ? "Two people are sharing already"
                : !view.allowed.screen
                  ? NEWER_SERVER_TEXTS.screen
                  : view.sharing
                    ? "Stop sharing your screen"
                    : "Share your screen"
            }
            on={view.sharing}
            disabled={(!view.sharing && othersSharing >= 2) || (!view.allowed.screen && !view.sharing)}
            onClick={() => h.setSharing(!view.sharing)}
          />
        ) : null}
        {live ? (
          <Control icon="smile" label={view.allowed.reactions ? "Send a reaction" : NEWER_SERVER_TEXTS.reactions} disabled={!view.allowed.reactions} onClick={() => toggle("reactions")}>
            {popover === "reactions" ? (
              <HuddlePopover label="Reactions" onClose={() => setPopover(null)}>
                <div className="hw-emoji">
                  {HUDDLE_REACTIONS.map((emoji) => (
                    <button key={emoji} type="button" title={`Send ${emoji}`} aria-label={`Send ${emoji}`} onClick={() => h.react(emoji)}>
                      {emoji}
                    </button>
                  ))}
                </div>
              </HuddlePopover>
            ) : null}
          </Control>
        ) : null}
        <Control
          icon="presentation"
          label={!view.allowed.reactions ? DRAWING_NEEDS_NEWER : whiteboard ? "Put the whiteboard away, for everyone" : "Bring out a whiteboard everyone can draw on"}
          on={whiteboard}
          disabled={!view.allowed.reactions && !whiteboard}
          onClick={() => board.setOpen(!whiteboard)}
        />
        <Control icon="user-plus" label="Invite people" onClick={() => setInvite("people")} />
        {h.agentsOffered ? (
          <Control
            icon="bot"
            label={record.agents.length === 0 ? "Add an agent" : record.agents.length === 1 ? "An agent is in this huddle: add another" : `${record.agents.length} agents are in this huddle`}
            on={record.agents.length > 0}
            onClick={() => setInvite("agents")}
          />
        ) : null}
        {h.notesAvailable ? (
          <Control icon="file-text" label={notesButtonLabel(notes, pane === "notes")} on={notesLive || pane === "notes"} onClick={pressNotes} />
        ) : null}
        {h.member ? (
          <Control
            icon="message-square"
            label={pane === "thread" ? "Hide the huddle's thread" : "The huddle's thread"}
            on={pane === "thread"}
            disabled={!record.cardMessageId}
            onClick={() => onPane(pane === "thread" ? null : "thread")}
          />
        ) : (
          <Control icon="message-square" label="Only people in the conversation see the huddle's thread" disabled onClick={() => undefined} />
        )}
        {h.member || canEnd || guests.canManage ? (
          <Control icon="ellipsis" label="More" onClick={() => toggle("more")}>
            {popover === "more" ? (
              <HuddlePopover label="More" onClose={() => setPopover(null)}>
                <div className="hw-menu" role="menu">
                  {h.member ? (
                    <button type="button" role="menuitem" onClick={() => { setPopover(null); onGoTo(); }}>
                      Go to {place}
                    </button>
                  ) : null}
                  {guests.link ? (
                    <button type="button" role="menuitem" onClick={() => { setPopover(null); guests.copyLink(); }}>
                      Copy the huddle's link{guests.linkOpen ? null : <small className="hw-menu__note"> · invitees only</small>}
                    </button>
                  ) : null}
                  {guests.canManage && record.meetingId ? (
                    <button type="button" role="menuitem" onClick={() => { setPopover(null); void guests.setLocked(!record.locked); }}>
                      {record.locked ? "Unlock the huddle" : "Lock the huddle"}
                    </button>
                  ) : null}
                  {canEnd ? (
                    <button type="button" role="menuitem" className="hw-menu__danger" onClick={() => { setPopover(null); h.end(record.id); }}>
                      End the huddle for everyone
                    </button>
                  ) : null}
                </div>
              </HuddlePopover>
            ) : null}
          </Control>
        ) : null}
        <button type="button" className="hw-leave" title={`Leave the huddle (${LEAVE_SHORTCUT})`} onClick={h.leave}>
          <Icon name="phone-off" size={16} /> Leave
        </button>
      </div>
      {invite ? (
        <InviteDialog
          tab={invite}
          onClose={() => setInvite(null)}
          onInvite={async (ids, names) => {
            await h.invite(ids);
            toast(`Ringing ${names}.`);
          }}
        />
      ) : null}
    </div>
  );
}

const DRAWING_NEEDS_NEWER = "Drawing needs a newer Quorvane server. Ask whoever runs yours to update it.";

const MIC_KINDS: DeviceKind[] = ["audioinput", "audiooutput"];
const CAMERA_KINDS: DeviceKind[] = ["videoinput"];
