import { Suspense, createContext, lazy, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { MemberStatus } from "../api/types";
import { setOwn } from "../lib/outside";
import { useLatestCallback } from "../lib/useLatestCallback";
import { MessageServicesContext, useMessageServices } from "../conversations/host";
import { MemberPhotoContext } from "../ui";
import { useWorkspace } from "../workspace/context";
import { MemberPresenceContext, useMemberPresence } from "./presence";
import { MemberStatusContext, StatusEmoji } from "./StatusEmoji";
import { activeStatus } from "./status";
import type { OpenCard } from "./cardPlacement";

const MemberCard = lazy(() => import("./MemberCard"));

const HOVER_OPEN_MS = 450;
const HOVER_CLOSE_MS = 250;
/** The status map is looked at again at least this often, so statuses end by themselves. */
const STATUS_RECHECK_MAX_MS = 60 * 60_000;

export interface ProfileCardValue {
  open(memberId: string, anchor: HTMLElement): void;
  message(memberId: string): void;
}

const ProfileCardContext = createContext<ProfileCardValue | null>(null);

/** The profile card context, or null outside the main window. */
export function useProfileCard(): ProfileCardValue | null {
  return useContext(ProfileCardContext);
}

export interface ProfileCardProviderProps {
  onMessage(memberId: string): void;
  onOpenAgent(memberId: string): void;
  onEditProfile(): void;
  children: ReactNode;
}

// A message's author is both its picture (.qv-msg__who) and its name.
const HOVER_TARGETS = ".qv-mention[data-profile-handle], .qv-msg__who[data-profile-handle], .qv-msg__author[data-profile-handle]";

/** The statuses that show now, by handle, and when the soonest of them ends. */
function statusesNow(members: Record<string, { kind: string; handle: string; status?: MemberStatus | null }>, now: number) {
  const map: Record<string, MemberStatus> = {};
  let soonest = Infinity;
  for (const member of Object.values(members)) {
    if (member.kind !== "human") continue;
    const status = activeStatus(member.status, now);
    if (!status) continue;
    setOwn(map, member.handle.toLowerCase(), status);
    if (status.expiresAt) soonest = Math.min(soonest, Date.parse(status.expiresAt));
  }
  return { map, soonest };
}

/**
 * Profile cards over the whole window: a click on anything carrying a member's handle opens their
 * card, hovering a mention or a message's author opens a brief one. It also hands every avatar its
 * member's photo and every name its member's status.
 */
export function ProfileCardProvider({ onMessage, onOpenAgent, onEditProfile, children }: ProfileCardProviderProps) {
  const { state } = useWorkspace();
  const members = state.members;
  // One poller for the whole window: names, cards and the account button all read it.
  const presence = useMemberPresence();
  const [card, setCard] = useState<OpenCard | null>(null);
  const cardRef = useRef(card);
  cardRef.current = card;
  const hoverTimer = useRef<number | null>(null);
  const leaveTimer = useRef<number | null>(null);
  const focusHandedBack = useRef<HTMLElement | null>(null);

  const byHandle = useMemo(() => {
    const map = new Map<string, string>();
    for (const member of Object.values(members)) if (member.handle) map.set(member.handle.toLowerCase(), member.id);
    return map;
  }, [members]);

  const photos = useMemo(() => {
    const map: Record<string, string> = {};
    for (const member of Object.values(members)) if (member.kind === "human" && member.photoUrl) setOwn(map, member.handle, member.photoUrl);
    return map;
  }, [members]);

  // Statuses, rebuilt when members change and just after the soonest one ends.
  const [statusTick, setStatusTick] = useState(0);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the tick asks for the clock again once the soonest status has ended
  const statuses = useMemo(() => statusesNow(members, Date.now()), [members, statusTick]);
  useEffect(() => {
    if (statuses.soonest === Infinity) return undefined;
    const wait = Math.min(STATUS_RECHECK_MAX_MS, Math.max(0, statuses.soonest - Date.now()) + 100);
    const timer = window.setTimeout(() => setStatusTick((tick) => tick + 1), wait);
    return () => window.clearTimeout(timer);
  }, [statuses]);

  const clearTimers = useCallback(() => {
    if (hoverTimer.current !== null) window.clearTimeout(hoverTimer.current);
    if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
    hoverTimer.current = null;
    leaveTimer.current = null;
  }, []);

  const open = useCallback(
    (memberId: string, anchor: HTMLElement) => {
      clearTimers();
      const now = cardRef.current;
      if (now && now.memberId === memberId && now.anchor === anchor) {
        setCard(now.brief ? { ...now, brief: false } : null);
        return;
      }
      setCard({ memberId, anchor, brief: false });
    },
    [clearTimers],
  );

  const close = useCallback(() => {
    clearTimers();
    const closing = cardRef.current;
    setCard(null);
    if (closing && !closing.brief && closing.anchor.isConnected) {
      focusHandedBack.current = closing.anchor;
      closing.anchor.focus({ preventScroll: true });
    }
  }, [clearTimers]);

  const closeBriefSoon = useCallback(() => {
    if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
    leaveTimer.current = window.setTimeout(() => {
      leaveTimer.current = null;
      if (cardRef.current?.brief) setCard(null);
    }, HOVER_CLOSE_MS);
  }, []);

  const memberFor = useCallback(
    (element: HTMLElement): string | null => {
      const handle = element.dataset.profileHandle?.toLowerCase();
      const id = handle ? byHandle.get(handle) : undefined;
      if (!id) return null;
      // People only, except a message's author, whose picture opens agents too.
      if (members[id]?.kind !== "human" && !element.classList.contains("qv-msg__who")) return null;
      return id;
    },
    [byHandle, members],
  );

  // A click on anything that names a member opens their card.
  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      if (event.defaultPrevented || event.button !== 0) return;
      const target = (event.target as Element | null)?.closest?.<HTMLElement>("[data-profile-handle]");
      if (!target) return;
      const id = memberFor(target);
      if (!id) return;
      event.preventDefault();
      open(id, target);
    };
    document.addEventListener("click", onClick);
    return () => document.removeEventListener("click", onClick);
  }, [memberFor, open]);

  // Hovering (or focusing) a mention or an author opens a brief card after a moment.
  useEffect(() => {
    const hoverable = (target: EventTarget | null) => {
      const element = (target as Element | null)?.closest?.<HTMLElement>(HOVER_TARGETS);
      if (!element || element.closest(".qv-editor")) return null;
      return element;
    };
    const startHover = (element: HTMLElement) => {
      if (cardRef.current && !cardRef.current.brief) return;
      const id = memberFor(element);
      if (!id) return;
      if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
      leaveTimer.current = null;
      if (hoverTimer.current !== null) window.clearTimeout(hoverTimer.current);
      hoverTimer.current = window.setTimeout(() => {
        hoverTimer.current = null;
        if (cardRef.current && !cardRef.current.brief) return;
        if (element.isConnected) setCard({ memberId: id, anchor: element, brief: true });
      }, HOVER_OPEN_MS);
    };
    const endHover = () => {
      if (hoverTimer.current !== null) window.clearTimeout(hoverTimer.current);
      hoverTimer.current = null;
      if (cardRef.current?.brief) closeBriefSoon();
    };
    const onOver = (event: PointerEvent) => {
      if (event.pointerType === "touch") return;
      const element = hoverable(event.target);
      if (element && !element.contains(event.relatedTarget as Node | null)) startHover(element);
    };
    const onOut = (event: PointerEvent) => {
      const element = hoverable(event.target);
      if (element && !element.contains(event.relatedTarget as Node | null)) endHover();
    };
    const onFocusIn = (event: FocusEvent) => {
      const element = (event.target as Element | null)?.closest?.<HTMLElement>(".qv-msg__who[data-profile-handle]");
      if (!element) return;
      if (focusHandedBack.current === element) {
        focusHandedBack.current = null;
        return;
      }
      if (element.matches(":focus-visible")) startHover(element);
    };
    const onFocusOut = (event: FocusEvent) => {
      if ((event.target as Element | null)?.closest?.(".qv-msg__who[data-profile-handle]")) endHover();
    };
    document.addEventListener("pointerover", onOver);
    document.addEventListener("pointerout", onOut);
    document.addEventListener("focusin", onFocusIn);
    document.addEventListener("focusout", onFocusOut);
    return () => {
      document.removeEventListener("pointerover", onOver);
      document.removeEventListener("pointerout", onOut);
      document.removeEventListener("focusin", onFocusIn);
      document.removeEventListener("focusout", onFocusOut);
    };
  }, [closeBriefSoon, memberFor]);

  useEffect(() => clearTimers, [clearTimers]);

  // The caller's handler may be new at every store change; what the window's views are handed
  // stays the same, so a store change doesn't reach them through this provider (a changed
  // context is searched for through every row of a long room).
  const messageDirectly = useLatestCallback(onMessage);
  const value = useMemo<ProfileCardValue>(() => ({ open, message: messageDirectly }), [open, messageDirectly]);

  // Message rows show a status after a person's name and can start a direct message with them.
  const outer = useMessageServices();
  const services = useMemo(
    () => ({
      ...outer,
      parts: { statusEmoji: (handle: string) => <StatusEmoji handle={handle} />, messageDirectly, ...outer.parts },
    }),
    [outer, messageDirectly],
  );

  return (
    <ProfileCardContext.Provider value={value}>
      <MessageServicesContext.Provider value={services}>
        <MemberPhotoContext.Provider value={photos}>
          <MemberStatusContext.Provider value={statuses.map}>
          <MemberPresenceContext.Provider value={presence}>
            {children}
            {card ? (
              <Suspense fallback={null}>
                <MemberCard
                  key={`${card.memberId}:${card.brief ? "brief" : "open"}`}
                  card={card}
                  onClose={close}
                  onPointerEnter={() => {
                    if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
                    leaveTimer.current = null;
                  }}
                  onPointerLeave={() => {
                    if (cardRef.current?.brief) closeBriefSoon();
                  }}
                  onMessage={(id) => {
                    close();
                    onMessage(id);
                  }}
                  onOpenAgent={(id) => {
                    close();
                    onOpenAgent(id);
                  }}
                  onEditProfile={() => {
                    close();
                    onEditProfile();
                  }}
                />
              </Suspense>
            ) : null}
          </MemberPresenceContext.Provider>
          </MemberStatusContext.Provider>
        </MemberPhotoContext.Provider>
      </MessageServicesContext.Provider>
    </ProfileCardContext.Provider>
  );
}
