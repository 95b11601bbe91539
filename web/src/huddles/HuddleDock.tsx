import { useHuddles } from "./context";
import { useClock } from "./entry";
import { Faces } from "./Faces";
import { useHuddleLookup } from "./lookup";
import { canCaptureScreen } from "./media";
import { MUTE_SHORTCUT } from "./shortcuts";
import { huddleStatus } from "./stageRules";
import { huddlePlaceName } from "./words";
import { formatCallClock } from "../voice/callClock";
import { Icon } from "../ui";
import "./huddles.css";

/** The huddle bar at the sidebar's foot, while the huddle window is not showing in the page. */
export function HuddleDock({ rail }: { rail?: boolean }) {
  const h = useHuddles();
  const lookup = useHuddleLookup();
  const record = h.current;
  const view = h.view;
  const live = view?.phase === "live";
  const seconds = useClock(record, live);
  if (!h.media || !record || !view) return null;
  if (h.windowOpen && !h.ownWindow) return null;
  const openLabel = h.ownWindow ? "Show the huddle window" : "Open the huddle window";
  const muteLabel = view.muted ? `Unmute (${MUTE_SHORTCUT})` : `Mute (${MUTE_SHORTCUT})`;
  const mute = (
    <button type="button" className={view.muted ? "hd-btn hd-btn--off" : "hd-btn"} title={muteLabel} aria-label={muteLabel} aria-pressed={view.muted} onClick={() => h.setMuted(!view.muted)}>
      <Icon name={view.muted ? "mic-off" : "mic"} size={14} />
    </button>
  );
  if (rail) {
    const speaking = view.speaking.length > 0;
    const label = speaking ? `${openLabel}, someone is speaking` : openLabel;
    return (
      <div className="hd hd--rail">
        <button type="button" className={speaking ? "hd-round hd-round--speaking" : "hd-round"} title={label} aria-label={label} onClick={h.showWindow}>
          <Icon name="headphones" size={16} />
        </button>
        {mute}
      </div>
    );
  }
  const ids = record.participants.map((p) => p.memberId);
  const joining = live ? ids.filter((id) => !view.present.includes(id)) : [];
  const status = huddleStatus({ view, rejoining: h.rejoining, aloneLeft: h.aloneLeft, record }, lookup);
  const guests = record.webGuests;
  return (
    <div className="hd" role="region" aria-label="Huddle">
      <button type="button" className="hd-place" title={openLabel} onClick={h.showWindow}>
        <span className={live ? "hw-header__dot hw-header__dot--live" : "hw-header__dot"} aria-hidden="true" />
        <Icon name="headphones" size={13} />
        <span className="hd-place__name">{huddlePlaceName(record, lookup)}</span>
        {live ? <span className="hd-clock">{formatCallClock(seconds)}</span> : null}
      </button>
      <div className="hd-people">
        <Faces ids={ids} size={26} max={6} speaking={view.speaking} silent={view.silent} joining={joining} />
        {guests.length ? (
          <span className="hd-guests" title={`Through the link: ${guests.map((g) => g.name).join(", ")}`}>
            +{guests.length} {guests.length === 1 ? "guest" : "guests"}
          </span>
        ) : null}
      </div>
      {status ? <p className={`hw-status hw-status--${status.tone}`}>{status.text}</p> : null}
      <div className="hd-controls">
        {mute}
        <button type="button" className={view.cameraOn ? "hd-btn hd-btn--on" : "hd-btn"} title={view.cameraOn ? "Turn off your camera" : "Turn on your camera"} aria-label={view.cameraOn ? "Turn off your camera" : "Turn on your camera"} disabled={!live} onClick={() => h.setCamera(!view.cameraOn)}>
          <Icon name={view.cameraOn ? "video" : "video-off"} size={14} />
        </button>
        {canCaptureScreen() ? (
          <button type="button" className={view.sharing ? "hd-btn hd-btn--on" : "hd-btn"} title={view.sharing ? "Stop sharing your screen" : "Share your screen"} aria-label={view.sharing ? "Stop sharing your screen" : "Share your screen"} disabled={!live} onClick={() => h.setSharing(!view.sharing)}>
            <Icon name={view.sharing ? "screen-share-off" : "screen-share"} size={14} />
          </button>
        ) : null}
        <button type="button" className="hd-btn" title={openLabel} aria-label={openLabel} onClick={h.showWindow}>
          <Icon name="maximize-2" size={14} />
        </button>
        <button type="button" className="hd-leave" title="Leave the huddle" onClick={h.leave}>
          Leave
        </button>
      </div>
    </div>
  );
}
