import { clipOf } from "../lib/clipRecord";
import { fileNameFor } from "./fileName";
import { serverLabel } from "./serverAddress";

/**
 * The one request function under every REST client, and the multipart uploads
 * beside it. Every failure becomes an `ApiError` whose message can be shown as it is.
 */

export type ApiData = Record<string, unknown>;

export class ApiError extends Error {
  /** The HTTP status; 0 when the server couldn't be reached, isn't a Quorvane server, or an upload was cancelled. */
  readonly status: number;
  /** The parsed answer body ({} when it had none or wasn't JSON). */
  readonly data: ApiData;

  constructor(message: string, status: number, data: ApiData = {}) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.data = data;
  }
}

/** Tells the server this client understands runs that survive a short disconnect. */
export const ACCEPT_HEADER = "application/json; quorvane-features=run-leases";

export const NOT_A_SERVER = "That address answered, but it isn't a Quorvane server.";
export const UPLOAD_CANCELLED = "Upload cancelled.";
export const TOO_LARGE = "That's bigger than this server accepts.";

export function unreachable(server: string): ApiError {
  return new ApiError(`Can't reach ${serverLabel(server)}. Check the address and your connection.`, 0);
}

// ---------------------------------------------------------------------------------------
// Unauthorised listeners

type UnauthorizedListener = (server: string) => void;
const unauthorizedListeners = new Set<UnauthorizedListener>();

/** Hears every 401 on a request that carried a token; returns the function that stops listening. */
export function onUnauthorized(listener: UnauthorizedListener): () => void {
  unauthorizedListeners.add(listener);
  return () => {
    unauthorizedListeners.delete(listener);
  };
}

function reportUnauthorized(server: string): void {
  for (const listener of [...unauthorizedListeners]) {
    try {
      listener(server);
    } catch {
      // One listener's failure must not keep the others from hearing it.
    }
  }
}

// ---------------------------------------------------------------------------------------
// Answers

type Body = { kind: "empty" } | { kind: "json"; value: unknown } | { kind: "other" };

function parseBody(text: string): Body {
  if (text.trim() === "") return { kind: "empty" };
  try {
    return { kind: "json", value: JSON.parse(text) };
  } catch {
    return { kind: "other" };
  }
}

const asData = (body: Body): ApiData =>
  body.kind === "json" && body.value !== null && typeof body.value === "object" && !Array.isArray(body.value)
    ? (body.value as ApiData)
    : {};

interface AnswerRules {
  server: string;
  hadToken: boolean;
  /** Whether a 401 tells the unauthorised listeners. */
  reports401: boolean;
  /** Whether the error carries the parsed body (uploads leave it at {}). */
  keepsData: boolean;
  /** The fallback sentence for 413. */
  tooLargeText?: string;
}

/** Turns a status and body text into the result, or throws the `ApiError` for it. */
function settle(status: number, text: string, rules: AnswerRules): unknown {
  const body = parseBody(text);
  if (status >= 200 && status <= 299) {
    if (body.kind === "json") return body.value;
    if (body.kind === "empty") return {};
    // A page that isn't JSON (a proxy, a captive portal) is no answer from Quorvane;
    // reading it as {} would make a sign-in check think the user was gone.
    throw new ApiError(
      `${serverLabel(rules.server)} answered with something that isn't from a Quorvane server. If your network asks you to sign in, do that first.`,
      0,
    );
  }
  if (status === 401 && rules.hadToken && rules.reports401) reportUnauthorized(rules.server);
  const data = asData(body);
  const serverText = typeof data.error === "string" && data.error.trim() ? data.error : null;
  const message =
    serverText ?? (status === 413 && rules.tooLargeText ? rules.tooLargeText : `The server answered ${status}.`);
  throw new ApiError(message, status, rules.keepsData ? data : {});
}

export function authHeaders(token: string | null | undefined, workspaceId: string | null | undefined): Record<string, string> {
  const headers: Record<string, string> = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (workspaceId) headers["X-Workspace-Id"] = workspaceId;
  return headers;
}

// ---------------------------------------------------------------------------------------
// Requests

export type HttpMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

/**
 * Sends one request to `server` + `path` (paths begin with "/api/") and answers the
 * parsed JSON, {} for an empty answer, or fails with `ApiError`.
 */
export async function apiRequest<T = unknown>(
  server: string,
  token: string | null | undefined,
  workspaceId: string | null | undefined,
  method: HttpMethod,
  path: string,
  body?: unknown,
): Promise<T> {
  const headers = authHeaders(token, workspaceId);
  headers.Accept = ACCEPT_HEADER;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  let response: Response;
  let text: string;
  try {
    response = await fetch(server + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    text = await response.text();
  } catch {
    throw unreachable(server);
  }
  return settle(response.status, text, {
    server,
    hadToken: Boolean(token),
    reports401: true,
    keepsData: true,
  }) as T;
}

export interface ServerInfo {
  version: string;
  [field: string]: unknown;
}

/** Asks GET /api/server; fails unless the answer is from a Quorvane server. */
export async function checkServer(server: string): Promise<ServerInfo> {
  let answer: unknown;
  try {
    answer = await apiRequest(server, null, null, "GET", "/api/server");
  } catch (error) {
    // A 2xx page that isn't JSON is a web server, but not ours.
    if (error instanceof ApiError && error.status === 0 && !error.message.startsWith("Can't reach")) {
      throw new ApiError(NOT_A_SERVER, 0);
    }
    throw error;
  }
  const version = answer && typeof answer === "object" ? (answer as ApiData).version : undefined;
  if (version === undefined || version === null || version === "") throw new ApiError(NOT_A_SERVER, 0);
  return answer as ServerInfo;
}

// ---------------------------------------------------------------------------------------
// Uploads

export interface UploadOptions {
  /** Message text; sent only when not blank. */
  body?: string;
  /** Thread root. */
  parentId?: string | null;
  /** Files already on the server. */
  fileIds?: string[];
  confirmWider?: boolean;
  signal?: AbortSignal;
}

/** Where the files go and the multipart form, in the order the server reads it. */
export function roomUploadForm(roomId: string, files: File[] | Blob[], options: UploadOptions = {}) {
  const form = new FormData();
  if (options.body !== undefined && options.body.trim() !== "") form.append("body", options.body);
  if (options.parentId) form.append("parentId", options.parentId);
  if (options.fileIds && options.fileIds.length > 0) form.append("fileIds", options.fileIds.join(","));
  if (options.confirmWider) form.append("confirmWider", "1");
  const clip = files.length === 1 ? clipOf(files[0]!) : undefined;
  if (clip) form.append("clip", JSON.stringify(clip.meta));
  for (const file of files) form.append("file", file, fileNameFor(file));
  if (clip?.poster) form.append("poster", clip.poster, "poster.jpg");
  const kind = clip ? "clips" : "files";
  return { path: `/api/rooms/${encodeURIComponent(roomId)}/${kind}`, form };
}

/**
 * Posts files (and optionally a message) to a conversation with upload progress.
 * `onProgress` hears sent ÷ total while sending and 1 once the server accepted it.
 */
export function uploadRoomFiles<T = unknown>(
  server: string,
  token: string | null | undefined,
  workspaceId: string | null | undefined,
  roomId: string,
  files: File[] | Blob[],
  options: UploadOptions = {},
  onProgress?: (fraction: number) => void,
): Promise<T> {
  const { path, form } = roomUploadForm(roomId, files, options);
  const rules: AnswerRules = {
    server,
    hadToken: Boolean(token),
    reports401: true,
    keepsData: false,
    tooLargeText: TOO_LARGE,
  };
  return new Promise<T>((resolve, reject) => {
    const signal = options.signal;
    if (signal?.aborted) {
      reject(new ApiError(UPLOAD_CANCELLED, 0));
      return;
    }
    const xhr = new XMLHttpRequest();
    let done = false;
    const finish = (outcome: () => void) => {
      if (done) return;
      done = true;
      signal?.removeEventListener("abort", onAbort);
      outcome();
    };
    const onAbort = () => {
      finish(() => reject(new ApiError(UPLOAD_CANCELLED, 0)));
      xhr.abort();
    };
    signal?.addEventListener("abort", onAbort);

    xhr.open("POST", server + path);
    for (const [name, value] of Object.entries(authHeaders(token, workspaceId))) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      if (!done && event.lengthComputable && event.total > 0) onProgress?.(event.loaded / event.total);
    };
    xhr.onload = () =>
      finish(() => {
        try {
          const result = settle(xhr.status, xhr.responseText ?? "", rules) as T;
          onProgress?.(1);
          resolve(result);
        } catch (error) {
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- passes on what the answer's check threw
          reject(error);
        }
      });
    xhr.onerror = () => finish(() => reject(unreachable(server)));
    xhr.onabort = () => finish(() => reject(new ApiError(UPLOAD_CANCELLED, 0)));
    xhr.send(form);
  });
}

/** The file name a picture is sent under: by its type, "picture.webp", "picture.png" or "picture.jpg". */
export function pictureName(picture: Blob): string {
  const type = picture.type.toLowerCase();
  if (type === "image/webp") return "picture.webp";
  if (type === "image/png") return "picture.png";
  return "picture.jpg";
}

async function sendForm<T>(
  server: string,
  token: string | null | undefined,
  workspaceId: string | null | undefined,
  method: "PUT" | "POST",
  path: string,
  form: FormData,
  reports401: boolean,
): Promise<T> {
  let response: Response;
  let text: string;
  try {
    response = await fetch(server + path, { method, headers: authHeaders(token, workspaceId), body: form });
    text = await response.text();
  } catch {
    throw unreachable(server);
  }
  return settle(response.status, text, { server, hadToken: Boolean(token), reports401, keepsData: false, tooLargeText: TOO_LARGE }) as T;
}

/** Posts a multipart form (fields first, then the file); 413 reads as too large unless the server says more. */
export function postForm<T = unknown>(
  server: string,
  token: string | null | undefined,
  workspaceId: string | null | undefined,
  path: string,
  form: FormData,
): Promise<T> {
  return sendForm<T>(server, token, workspaceId, "POST", path, form, true);
}

/** Sends one picture with PUT as the multipart field "file" (a photo, a logo, an agent's picture). */
export function uploadPicture<T = unknown>(
  server: string,
  token: string | null | undefined,
  workspaceId: string | null | undefined,
  path: string,
  picture: Blob,
): Promise<T> {
  const form = new FormData();
  form.append("file", picture, pictureName(picture));
  return sendForm<T>(server, token, workspaceId, "PUT", path, form, true);
}

/** Adds a custom emoji; a 401 here only fails, it doesn't sign the device out. */
export function uploadCustomEmoji<T = unknown>(
  server: string,
  token: string | null | undefined,
  workspaceId: string | null | undefined,
  name: string,
  file: Blob,
  fileName?: string,
): Promise<T> {
  const form = new FormData();
  form.append("name", name);
  form.append("file", file, fileName?.trim() || fileNameFor(file));
  return sendForm<T>(server, token, workspaceId, "POST", "/api/emoji", form, false);
}
