import { createContext, useContext } from "react";
import type { PassedMeeting } from "./meetingTime";
import type { Meeting, MeetingReminder, MeetingsApi } from "./meetingTypes";

/** What the schedule dialog was opened for: a new huddle, one in a conversation, or an edit. */
export interface ScheduleTarget {
  roomId?: string;
  meeting?: Meeting;
}

/** Scheduled huddles: the list, reminders, remembered passed occurrences and the schedule dialog. */
export interface MeetingsContextValue {
  available: boolean;
  meetings: Record<string, Meeting>;
  /** Every meeting, soonest first. */
  upcoming: Meeting[];
  reminders: MeetingReminder[];
  passed: PassedMeeting[];
  dismiss(key: string): void;
  upsert(meeting: Meeting): void;
  schedule(target?: ScheduleTarget): void;
  scheduling: ScheduleTarget | null;
  closeSchedule(): void;
  api: MeetingsApi;
}

export const MeetingsContext = createContext<MeetingsContextValue | null>(null);

export function useMeetings(): MeetingsContextValue | null {
  return useContext(MeetingsContext);
}
