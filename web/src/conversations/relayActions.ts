import { useCallback, useMemo, useSyncExternalStore } from "react";
import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import { joinSentences } from "../lib/format";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";

/*
 * Relays' actions on messages: the calls, and the page-wide queue of private
 * answers and forms that the message blocks draw.
 */

export interface RelayAction {
  id: string;
  relayId: string;
  relayName: string;
  label: string;
  fromWorkspace?: string | null;
}

interface ActionForm {
  title?: string;
  callback_id?: string;
  [field: string]: unknown;
}

export interface ActionResult {
  error?: string;
  toast?: string;
  private?: Record<string, unknown>;
  open?: ActionForm;
  errors?: Record<string, string>;
}

export interface ActionContext {
  viewerId: string;
  messageId: string;
  roomId: string;
  relay: { id: string; name: string };
}

type FormAnswer = ActionContext & Record<string, unknown> & { key: number };
export type QueuedForm = ActionContext & { key: number; modal: ActionForm; errors: Record<string, string> };

export interface FormQueue {
  answers: readonly FormAnswer[];
  waiting: readonly QueuedForm[];
  form: QueuedForm | null;
}

// ---------- reading what relays send ----------

function plainObject(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

/** A relay's result as this client reads it: fields of the wrong type are left out. */
export function readActionResult(raw: unknown): ActionResult {
  const source = plainObject(raw);
  if (!source) return {};
  const result: ActionResult = {};
  if (typeof source.error === "string" && source.error) result.error = source.error;
  if (typeof source.toast === "string" && source.toast) result.toast = source.toast;
  const answer = plainObject(source.private);
  if (answer) result.private = answer;
  const form = plainObject(source.open);
  if (form) result.open = form as ActionForm;
  const errors = plainObject(source.errors);
  if (errors) {
    result.errors = Object.fromEntries(Object.entries(errors).filter((entry): entry is [string, string] => typeof entry[1] === "string"));
  }
  return result;
}

export interface ActionAnswerEvent {
  messageId: string;
  roomId: string;
  relay: { id: string; name: string };
  result: ActionResult;
}

/** A "message_action.answer" event, or null when it lacks what places it. */
export function readActionAnswer(event: Record<string, unknown>): ActionAnswerEvent | null {
  const relay = plainObject(event.relay);
  const { messageId, roomId } = event;
  if (typeof messageId !== "string" || !messageId || typeof roomId !== "string" || !roomId) return null;
  if (!relay || typeof relay.id !== "string" || !relay.id) return null;
  const name = typeof relay.name === "string" && relay.name.trim() ? relay.name : "A relay";
  return { messageId, roomId, relay: { id: relay.id, name }, result: readActionResult(event.result) };
}

// ---------- the queue ----------

let queue: FormQueue = { answers: [], waiting: [], form: null };
let nextKey = 0;
const listeners = new Set<() => void>();

function change(next: FormQueue): void {
  queue = next;
  for (const listener of [...listeners]) listener();
}

/** Puts a result's private answer and form in the queue; answers the form when it went to the waiting list. */
export function enqueueActionResult(context: ActionContext, result: ActionResult, mode: "now" | "later"): QueuedForm | null {
  let next = queue;
  if (result.private && typeof result.private === "object") {
    // Our own fields come last: a relay can't move its answer to another person, message or room.
    const { viewerId, messageId, roomId, relay } = context;
    next = { ...next, answers: [...next.answers, { ...result.private, viewerId, messageId, roomId, relay, key: ++nextKey }] };
  }
  let waiting: QueuedForm | null = null;
  if (result.open && typeof result.open === "object") {
    const form: QueuedForm = { ...context, key: ++nextKey, modal: result.open, errors: {} };
    if (mode === "now" && !next.form) next = { ...next, form };
    else {
      next = { ...next, waiting: [...next.waiting, form] };
      waiting = form;
    }
  } else if (result.errors && next.form && next.form.messageId === context.messageId && next.form.relay.id === context.relay.id) {
    next = { ...next, form: { ...next.form, errors: result.errors } };
  }
  if (next !== queue) change(next);
  return waiting;
}

export function openWaitingForm(key: number): void {
  const form = queue.waiting.find((f) => f.key === key);
  if (!form || queue.form) return;
  change({ ...queue, form, waiting: queue.waiting.filter((f) => f.key !== key) });
}

export function dropWaitingForm(key: number): void {
  if (queue.waiting.some((f) => f.key === key)) change({ ...queue, waiting: queue.waiting.filter((f) => f.key !== key) });
}

export function dropFormAnswer(key: number): void {
  if (queue.answers.some((a) => a.key === key)) change({ ...queue, answers: queue.answers.filter((a) => a.key !== key) });
}

export function closeForm(key: number): void {
  if (queue.form?.key === key) change({ ...queue, form: null });
}

/** Leaving a room drops its answers and waiting forms; a form already open stays. */
export function clearRoomForms(roomId: string): void {
  const answers = queue.answers.filter((a) => a.roomId !== roomId);
  const waiting = queue.waiting.filter((f) => f.roomId !== roomId);
  if (answers.length !== queue.answers.length || waiting.length !== queue.waiting.length) change({ ...queue, answers, waiting });
}

export function readFormQueue(): FormQueue {
  return queue;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function useFormQueue(): FormQueue {
  return useSyncExternalStore(subscribe, readFormQueue, readFormQueue);
}

/**
 * The toast a result raises: its error, its own toast and a waiting form's note, in one, since a
 * toast raised after another replaces it. Null when it says none of them.
 */
export function resultToast(relayName: string, result: ActionResult, formWaits: boolean): { text: string; tone: "ok" | "danger"; opens: boolean } | null {
  const text = joinSentences([result.error ?? "", result.toast ?? "", formWaits ? `${relayName} has a form for you.` : ""]);
  return text ? { text, tone: result.error ? "danger" : "ok", opens: formWaits } : null;
}

/** Shows what a result says (error, toast, a waiting form's note) and queues it. */
export function useMessageActionResult(): (context: ActionContext, result: ActionResult, mode: "now" | "later") => void {
  const toast = useToast();
  return useCallback(
    (context, result, mode) => {
      const waiting = enqueueActionResult(context, result, mode);
      const said = resultToast(context.relay.name, result, Boolean(waiting));
      if (!said) return;
      toast(said.text, { tone: said.tone, ...(waiting ? { action: "Open", onAction: () => openWaitingForm(waiting.key) } : {}) });
    },
    [toast],
  );
}

// ---------- the client ----------

function newClickId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function createMessageActionsClient(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: "GET" | "POST", path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    list: (roomId: string) => req<{ actions: RelayAction[] }>("GET", `/api/rooms/${enc(roomId)}/message-actions`),
    run: (messageId: string, relayId: string, actionId: string) =>
      req<ActionResult>("POST", `/api/messages/${enc(messageId)}/message-actions/${enc(relayId)}`, { actionId, clickId: newClickId() }),
    submit: (messageId: string, relayId: string, body: { callbackId?: string; values: Record<string, unknown> }) =>
      req<ActionResult>("POST", `/api/messages/${enc(messageId)}/message-actions/${enc(relayId)}/submit`, body),
    saveToKnowledge: (messageId: string) => req<{ proposalId: string }>("POST", `/api/messages/${enc(messageId)}/knowledge`, {}),
  };
}

export type MessageActionsClient = ReturnType<typeof createMessageActionsClient>;

export function useMessageActionsClient(): MessageActionsClient {
  const { account, state } = useWorkspace();
  const workspaceId = state.workspace.id;
  return useMemo(() => createMessageActionsClient(account.server, account.token, workspaceId), [account.server, account.token, workspaceId]);
}

/** A result with no fields at all: the relay only took the message. */
export function isEmptyResult(result: ActionResult | null | undefined): boolean {
  return !result || Object.keys(result).length === 0;
}
