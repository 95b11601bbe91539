/**
 * The page side of the host bridge. Outside the desktop app every call
 * behaves as "not in the shell"; the host's own implementation replaces the
 * bodies below without changing this interface.
 */

const NOT_IN_SHELL = "Not running in the desktop app.";

/** True when the desktop app's page bridge is present. */
export function inShell(): boolean {
  return false;
}

/** Runs a host command with JSON arguments; rejects with the host's error sentence. */
export function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  void command;
  void args;
  return Promise.reject(NOT_IN_SHELL);
}

/** Runs a host command with a raw body and its headers. */
export function invokeRaw<T>(command: string, body: Uint8Array, headers: Record<string, string>): Promise<T> {
  void command;
  void body;
  void headers;
  return Promise.reject(NOT_IN_SHELL);
}

/** Listens to a host event; resolves to the function that stops listening. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  void event;
  void handler;
  return Promise.resolve(() => {});
}

/** Sends an event to one window of the app by its label. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  void label;
  void event;
  void payload;
  return Promise.reject(NOT_IN_SHELL);
}

/** A progress channel passed as a command argument; the host's messages arrive in `onmessage`. */
export class Channel<T> {
  onmessage?: (message: T) => void;
}
