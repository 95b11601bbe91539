import type { Meeting, MeetingBody } from "./meetingTypes";
import { addDays, dateAfterWeeks, dateKey, nextQuarterHour, zonedInstant, zonedParts, zonedWeekday, type WallTime } from "./meetingTime";

/** How the schedule dialog's fields start, and what they make. */

export type RepeatChoice = "never" | "weekly" | "weekdays" | "custom";
const LENGTHS = [15, 30, 45, 60, 90];
export const END_WEEKS = [4, 8, 12, 26, 52];
export const REMIND_CHOICES: [number | null, string][] = [
  [null, "Off"],
  [5, "5 min"],
  [10, "10 min"],
  [15, "15 min"],
  [30, "30 min"],
  [60, "1 hour"],
];

export interface WallDate {
  year: number;
  month: number;
  day: number;
}

export interface ScheduleForm {
  roomId: string | null;
  title: string;
  zone: string;
  day: WallDate;
  clock: string;
  length: number;
  repeat: RepeatChoice;
  customDays: number[];
  /** -1 keeps the meeting's end date; 0 never ends; else weeks. */
  ends: number;
  remind: number | null;
  access: "invited" | "link";
  invitees: string[];
  note: string;
  /** null follows the default. */
  notify: boolean | null;
}

const pad = (n: number) => String(n).padStart(2, "0");
const clockOf = (w: Pick<WallTime, "hour" | "minute">) => `${pad(w.hour)}:${pad(w.minute)}`;
export const minutesOf = (clock: string) => Number(clock.slice(0, 2)) * 60 + Number(clock.slice(3, 5));
export const clockFromMinutes = (m: number) => `${pad(Math.floor(m / 60))}:${pad(m % 60)}`;

function repeatChoiceOf(meeting: Meeting): RepeatChoice {
  if (!meeting.repeat) return "never";
  const days = [...meeting.repeat.days].sort((a, b) => a - b).join(",");
  if (days === "1,2,3,4,5") return "weekdays";
  if (meeting.repeat.days.length === 1) return "weekly";
  return "custom";
}

export function initialForm(target: { roomId?: string; meeting?: Meeting }, now: number, viewerZone: string, roomLabel: string | null): ScheduleForm {
  const meeting = target.meeting;
  if (meeting) {
    const w = zonedParts(Date.parse(meeting.firstStartsAt || meeting.startsAt), meeting.timeZone);
    return {
      roomId: meeting.roomId,
      title: meeting.title,
      zone: meeting.timeZone,
      day: { year: w.year, month: w.month, day: w.day },
      clock: clockOf(w),
      length: meeting.durationMinutes,
      repeat: repeatChoiceOf(meeting),
      customDays: meeting.repeat?.days ?? [],
      ends: meeting.repeatUntil ? -1 : 0,
      remind: meeting.remindMinutes,
      access: meeting.access === "link" ? "link" : "invited",
      invitees: meeting.invitees.map((i) => i.memberId).filter((id): id is string => Boolean(id)),
      note: meeting.description ?? "",
      notify: null,
    };
  }
  const w = zonedParts(nextQuarterHour(new Date(now), 30).getTime(), viewerZone);
  return {
    roomId: target.roomId ?? null,
    title: target.roomId && roomLabel ? `Huddle in ${roomLabel}` : "",
    zone: viewerZone,
    day: { year: w.year, month: w.month, day: w.day },
    clock: clockOf(w),
    length: 30,
    repeat: "never",
    customDays: [],
    ends: 0,
    remind: 10,
    access: "invited",
    invitees: [],
    note: "",
    notify: null,
  };
}

export function startOf(form: Pick<ScheduleForm, "day" | "clock" | "zone">): number {
  const minutes = minutesOf(form.clock);
  return zonedInstant({ ...form.day, hour: Math.floor(minutes / 60), minute: minutes % 60 }, form.zone);
}

export function repeatDays(form: ScheduleForm, start: number): number[] | null {
  const weekday = zonedWeekday(start, form.zone);
  switch (form.repeat) {
    case "never":
      return null;
    case "weekdays":
      return [1, 2, 3, 4, 5];
    case "weekly":
      return [weekday];
    case "custom":
      return [...new Set([weekday, ...form.customDays])].sort((a, b) => a - b);
  }
}

/** Whether an edit moved the meeting: first start, length, zone or days. */
function timeChanged(form: ScheduleForm, meeting: Meeting): boolean {
  const start = startOf(form);
  const days = repeatDays(form, start)?.join(",") ?? "";
  const was = meeting.repeat ? [...meeting.repeat.days].sort((a, b) => a - b).join(",") : "";
  return start !== Date.parse(meeting.firstStartsAt || meeting.startsAt) || form.length !== meeting.durationMinutes || form.zone !== meeting.timeZone || days !== was;
}

export function notifyOn(form: ScheduleForm, meeting: Meeting | undefined): boolean {
  if (form.notify !== null) return form.notify;
  return meeting ? timeChanged(form, meeting) : true;
}

export function lengthChoices(current: number): number[] {
  return [...new Set([...LENGTHS, current])].sort((a, b) => a - b);
}

export function requestBody(form: ScheduleForm, name: string, meeting: Meeting | undefined, links: boolean): MeetingBody {
  const start = startOf(form);
  const days = repeatDays(form, start);
  let repeatUntil: string | null = null;
  if (days) repeatUntil = form.ends === -1 ? meeting?.repeatUntil ?? null : form.ends === 0 ? null : dateAfterWeeks(start, form.ends, form.zone);
  const body: MeetingBody = {
    title: name,
    description: form.note,
    startsAt: new Date(start).toISOString(),
    durationMinutes: form.length,
    timeZone: form.zone,
    repeat: days ? { kind: "weekly", days } : null,
    repeatUntil,
    remindMinutes: form.remind,
    notify: notifyOn(form, meeting),
  };
  if (links) body.access = form.access;
  if (!meeting) {
    if (form.roomId) body.roomId = form.roomId;
    body.invite = { memberIds: form.invitees };
  }
  return body;
}

export type DayPart = "Morning" | "Afternoon" | "Evening";
export const DAY_PARTS: DayPart[] = ["Morning", "Afternoon", "Evening"];

export function dayPartOf(clock: string): DayPart {
  const m = minutesOf(clock);
  if (m < 12 * 60) return "Morning";
  if (m < 17 * 60) return "Afternoon";
  return "Evening";
}

/** The half-hour slots of a day (from now on today), plus the chosen time off the grid. */
export function slotsFor(day: WallDate, clock: string, nowWall: WallTime): string[] {
  const today = dateKey(day) === dateKey(nowWall);
  const nowMinutes = nowWall.hour * 60 + nowWall.minute;
  const slots: string[] = [];
  for (let m = 7 * 60; m <= 21 * 60 + 30; m += 30) if (!today || m > nowMinutes) slots.push(clockFromMinutes(m));
  const chosen = minutesOf(clock);
  if (!slots.includes(clock) && (!today || chosen > nowMinutes)) slots.push(clock);
  return slots.sort();
}

export const nextDay = (d: WallDate, days: number): WallDate => {
  const w = addDays({ ...d, hour: 12, minute: 0 }, days);
  return { year: w.year, month: w.month, day: w.day };
};
