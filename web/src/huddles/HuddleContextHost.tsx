import { lazy, Suspense, useCallback, useRef, useState, type ReactNode } from "react";
import { HuddleContext, type HuddleContextValue } from "./context";
import { MeetingsContext, type MeetingsContextValue } from "./meetingsContext";
import { HuddleMessageParts } from "./slots";
import { loadHuddles } from "./sessionLoader";

const HuddleSession = lazy(loadHuddles);

/**
 * Holds the huddle context around the main window. The session's code loads beside the window
 * (the window never waits for it); until it has, there are no huddles and no huddle controls.
 */
export function HuddleContextHost({ children, onOpen }: { children: ReactNode; onOpen: (conversationId: string) => void }) {
  const [value, setValue] = useState<HuddleContextValue | null>(null);
  const [meetings, setMeetings] = useState<MeetingsContextValue | null>(null);
  const openRef = useRef(onOpen);
  openRef.current = onOpen;
  const open = useCallback((id: string) => openRef.current(id), []);
  return (
    <HuddleContext.Provider value={value}>
      <MeetingsContext.Provider value={meetings}>
        <HuddleMessageParts>
          {children}
          <Suspense fallback={null}>
            <HuddleSession onOpen={open} onValue={setValue} onMeetings={setMeetings} />
          </Suspense>
        </HuddleMessageParts>
      </MeetingsContext.Provider>
    </HuddleContext.Provider>
  );
}
