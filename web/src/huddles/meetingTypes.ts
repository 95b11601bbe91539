import { enc } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";
import { CLIENT } from "./api";
import type { HuddleJoinAnswer } from "./types";

/** A scheduled huddle as the server tells it. */

export interface MeetingRepeat {
  kind: "weekly";
  /** 0 (Sunday) .. 6 */
  days: number[];
}

export type MeetingResponse = "yes" | "maybe" | "no" | "none";

interface MeetingInvitee {
  memberId?: string;
  email?: string;
  response: MeetingResponse;
}

export interface Meeting {
  id: string;
  title: string;
  description: string;
  roomId: string;
  hostId: string;
  startsAt: string;
  endsAt: string;
  opensAt: string;
  firstStartsAt: string;
  durationMinutes: number;
  timeZone: string;
  repeat: MeetingRepeat | null;
  repeatUntil: string | null;
  remindMinutes: number | null;
  access: "invited" | "link";
  link: string | null;
  linkGuests: boolean;
  invitees: MeetingInvitee[];
  myResponse?: MeetingResponse;
  canManage?: boolean;
  status?: "cancelled" | string;
  state?: "over" | string;
  huddleId?: string | null;
  cardMessageId?: string | null;
}

export interface MeetingReminder {
  key: string;
  meeting: Meeting;
  kind: "before" | "start";
  occurrenceAt: string;
}

export interface MeetingBody {
  title: string;
  description: string;
  startsAt: string;
  durationMinutes: number;
  timeZone: string;
  repeat: MeetingRepeat | null;
  repeatUntil: string | null;
  remindMinutes: number | null;
  access?: "invited" | "link";
  notify: boolean;
  roomId?: string;
  invite?: { memberIds: string[] };
}

export type MeetingEvent =
  | { type: "meeting.updated"; meeting: Meeting; change?: string; edited?: boolean }
  | { type: "meeting.removed"; meetingId: string }
  | { type: "meeting.reminder"; meeting: Meeting; kind: "before" | "start"; occurrenceAt: string };

/** The scheduled-huddle calls of one account and workspace. */
export function meetingsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T = unknown>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const at = (id: string) => `/api/meetings/${enc(id)}`;
  return {
    list: () => req<Meeting[]>("GET", "/api/meetings"),
    get: (id: string) => req<Meeting>("GET", at(id)),
    create: (body: MeetingBody) => req<Meeting>("POST", "/api/meetings", body),
    update: (id: string, body: MeetingBody) => req<Meeting>("PATCH", at(id), body),
    cancel: (id: string, endLive = false) => req<Meeting>("POST", `${at(id)}/cancel`, { endLive }),
    invite: (id: string, memberIds: string[]) => req<Meeting>("POST", `${at(id)}/invitees`, { memberIds }),
    uninvite: (id: string, memberId: string) => req<Meeting>("DELETE", `${at(id)}/invitees/${enc(memberId)}`),
    answer: (id: string, response: MeetingResponse) => req<Meeting>("POST", `${at(id)}/rsvp`, { response }),
    resetLink: (id: string) => req<Meeting>("POST", `${at(id)}/link/reset`, {}),
    join: (id: string) => req<HuddleJoinAnswer>("POST", `${at(id)}/join`, { client: CLIENT }),
  };
}

export type MeetingsApi = ReturnType<typeof meetingsApi>;
