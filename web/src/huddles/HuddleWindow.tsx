import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { createPortal } from "react-dom";
import { ThreadPane } from "../conversations/ThreadPane";
import { NotesPane } from "./NotesView";
import type { StagePane } from "./HuddleStage";
import { adoptReducedMotion, syncHuddleZoom } from "../lib/appearance";
import { inShell, invoke } from "../lib/bridge";
import { DocumentProvider, Icon, ToastOutlet } from "../ui";
import { useHuddles } from "./context";
import { HuddleStage } from "./HuddleStage";
import { useHuddleLookup } from "./lookup";
import { closeOwnHuddleWindow, focusOwnHuddleWindow, forwardKeys, openOwnHuddleWindow, type OwnHuddleWindow } from "./ownWindow";
import { POSITION_KEY, clampPosition, readPosition } from "./stageRules";
import { huddlePlaceName } from "./words";
import "./huddles.css";

// Once the own window couldn't be opened, the in-page window is used for the rest of the page's life.
let failedOwn = false;

const WINDOW_SIZE = { width: 520, height: 400 };
const WINDOW_SIZE_WITH_PANE = { width: 880, height: 480 };

function useStageParts() {
  const h = useHuddles();
  const lookup = useHuddleLookup();
  const [pane, setPane] = useState<StagePane>(null);
  const record = h.current;
  const place = record ? huddlePlaceName(record, lookup) : "";
  const goTo = (messageId?: string) => {
    if (!h.currentRoomId) return;
    h.setExpanded(false);
    if (messageId) h.hideWindow();
    h.open(h.currentRoomId, messageId);
    if (inShell()) invoke("tray_open_main", { target: null }).catch(() => undefined);
  };
  const side =
    pane === "thread" && record?.cardMessageId ? (
      <div className="hw-side">
        <ThreadPane rootId={record.cardMessageId} embedded onClose={() => setPane(null)} />
      </div>
    ) : pane === "notes" && record?.notes ? (
      <div className="hw-side">
        <NotesPane api={h.api} huddleId={record.id} notes={record.notes} onClose={() => setPane(null)} />
      </div>
    ) : null;
  return { h, place, pane, setPane, goTo, side };
}

/** The huddle in its own top-level window, written by this page. */
function OwnWindow({ onFailed }: { onFailed: () => void }) {
  const { h, place, pane, setPane, goTo, side } = useStageParts();
  const [own, setOwn] = useState<OwnHuddleWindow | null>(null);
  const tearingDown = useRef(false);
  const hide = useRef(h.hideWindow);
  hide.current = h.hideWindow;
  const attach = h.attachOwnWindow;

  useEffect(() => {
    tearingDown.current = false;
    const opened = openOwnHuddleWindow({
      title: place ? `Huddle in ${place}` : "Huddle",
      onClosed: () => {
        if (!tearingDown.current) hide.current();
      },
      adopt: (doc) => {
        const stop = adoptReducedMotion(doc);
        syncHuddleZoom();
        return stop;
      },
    });
    if (!opened) {
      onFailed();
      return;
    }
    const stopKeys = forwardKeys(opened.win);
    const onPageHide = () => closeOwnHuddleWindow(opened.win);
    window.addEventListener("pagehide", onPageHide);
    attach({ focus: () => focusOwnHuddleWindow(opened.win) });
    setOwn(opened);
    return () => {
      tearingDown.current = true;
      stopKeys();
      window.removeEventListener("pagehide", onPageHide);
      opened.stop();
      attach(null);
      closeOwnHuddleWindow(opened.win);
    };
    // The window opens once per mount; its title follows below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (own) own.doc.title = place ? `Huddle in ${place}` : "Huddle";
  }, [own, place]);

  if (!own) return null;
  return createPortal(
    <DocumentProvider doc={own.doc}>
      <div className={pane ? "hw hw--own hw--thread" : "hw hw--own"}>
        <HuddleStage onGoTo={() => goTo()} pane={pane} onPane={setPane} />
        {side}
      </div>
      <ToastOutlet />
    </DocumentProvider>,
    own.root,
  );
}

/** The huddle as a floating dark window inside the page. */
function InPageWindow() {
  const { h, pane, setPane, goTo, side } = useStageParts();
  const box = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState(() => readPosition(window.innerHeight));
  const [dragging, setDragging] = useState(false);
  const drag = useRef<{ x: number; y: number; right: number; bottom: number } | null>(null);
  const size = pane ? WINDOW_SIZE_WITH_PANE : WINDOW_SIZE;
  const measured = () => ({ width: box.current?.offsetWidth || size.width, height: box.current?.offsetHeight || size.height });
  const page = () => ({ width: window.innerWidth, height: window.innerHeight });

  useLayoutEffect(() => {
    setPosition((now) => clampPosition(now, measured(), page()));
    const onResize = () => setPosition((now) => clampPosition(now, measured(), page()));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
    // Clamped again when a side pane opens or closes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pane]);

  const onDown = (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || h.expanded || (event.target as Element).closest("button")) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { x: event.clientX, y: event.clientY, right: position.right, bottom: position.bottom };
    setDragging(true);
  };
  const onMove = (event: ReactPointerEvent<HTMLElement>) => {
    const start = drag.current;
    if (!start) return;
    setPosition(clampPosition({ right: start.right - (event.clientX - start.x), bottom: start.bottom - (event.clientY - start.y) }, measured(), page()));
  };
  const onUp = () => {
    if (!drag.current) return;
    drag.current = null;
    setDragging(false);
    setPosition((now) => {
      try {
        localStorage.setItem(POSITION_KEY, JSON.stringify(now));
      } catch {
        // Not remembered; the window still moved.
      }
      return now;
    });
  };

  const classes = ["hw", "hw--inpage"];
  // The small window packs its bars tighter, so a whiteboard or a screen keeps its room.
  classes.push(h.expanded ? "hw--expanded" : "hw--small");
  if (dragging) classes.push("hw--dragging");
  if (pane) classes.push("hw--thread");
  const style = h.expanded
    ? undefined
    : { right: position.right, bottom: position.bottom, width: Math.min(size.width, window.innerWidth - 32), height: Math.min(size.height, window.innerHeight - 32) };
  const buttons = (
    <>
      <button
        type="button"
        className="hw-header__btn"
        title={h.expanded ? "Make the window smaller" : "Fill the app with the huddle"}
        aria-label={h.expanded ? "Make the window smaller" : "Fill the app with the huddle"}
        onClick={() => h.setExpanded(!h.expanded)}
      >
        <Icon name={h.expanded ? "minimize-2" : "maximize-2"} size={14} />
      </button>
      <button type="button" className="hw-header__btn" title="Close the window. The huddle goes on in the sidebar." aria-label="Close the window. The huddle goes on in the sidebar." onClick={h.hideWindow}>
        <Icon name="x" size={14} />
      </button>
    </>
  );
  return (
    <div
      ref={box}
      className={classes.join(" ")}
      style={style}
      role="dialog"
      aria-label="Huddle"
      onPointerDown={(event) => (event.target as Element).closest(".hw-header") && onDown(event)}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onPointerCancel={onUp}
      onDoubleClick={(event) => {
        if ((event.target as Element).closest(".hw-header") && !(event.target as Element).closest("button")) h.setExpanded(!h.expanded);
      }}
    >
      <HuddleStage windowButtons={buttons} onGoTo={() => goTo()} pane={pane} onPane={setPane} />
      {side}
    </div>
  );
}

/** The huddle window: its own window in the desktop program, else a window inside the page. */
export function HuddleWindow() {
  const h = useHuddles();
  const [failed, setFailed] = useState(failedOwn);
  const inHuddle = Boolean(h.media && h.windowOpen && h.currentRoomId);
  if (!inHuddle) return null;
  if (inShell() && !failed) {
    return (
      <OwnWindow
        onFailed={() => {
          failedOwn = true;
          setFailed(true);
        }}
      />
    );
  }
  return <InPageWindow />;
}
