import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Icon, type AnyIconName } from "./Icon";

type ToastTone = "ok" | "danger";

export interface ToastOptions {
  tone?: ToastTone;
  action?: string;
  onAction?: () => void;
}

export type ToastFn = (message: ReactNode, options?: ToastOptions) => void;

interface CurrentToast {
  message: ReactNode;
  options: ToastOptions;
  key: number;
}

const TOAST_MS = 4000;
/** Toasts on screen at once; later ones wait until one of these has been read. */
const TOASTS_SHOWN = 3;

const noop: ToastFn = () => {};
const ToastFnContext = createContext<ToastFn>(noop);
const ToastStateContext = createContext<{ shown: CurrentToast[]; dismiss: (key: number) => void } | null>(null);

const sameToast = (a: CurrentToast, message: ReactNode, options: ToastOptions) =>
  typeof message === "string" && a.message === message && !a.options.action && !options.action && (a.options.tone ?? "ok") === (options.tone ?? "ok");

interface ToastProps {
  tone?: ToastTone;
  children: ReactNode;
  action?: string;
  onAction?: () => void;
  icon?: AnyIconName;
}

function Toast({ tone = "ok", children, action, onAction, icon }: ToastProps) {
  return (
    <div className={`qv-toast qv-toast--${tone}`} role="status">
      <Icon name={icon ?? (tone === "danger" ? "circle-alert" : "check")} size={15} className="qv-toast__icon" />
      <span className="qv-toast__text">{children}</span>
      {action ? (
        <button type="button" className="qv-toast__action" onClick={onAction}>
          {action}
        </button>
      ) : null}
    </div>
  );
}

function CurrentToastView({ current, dismiss }: { current: CurrentToast; dismiss: (key: number) => void }) {
  const { options } = current;
  return (
    <Toast
      tone={options.tone}
      action={options.action}
      onAction={() => {
        options.onAction?.();
        dismiss(current.key);
      }}
    >
      {current.message}
    </Toast>
  );
}

function ToastList({ shown, dismiss }: { shown: CurrentToast[]; dismiss: (key: number) => void }) {
  return (
    <>
      {shown.map((t) => (
        <CurrentToastView key={t.key} current={t} dismiss={dismiss} />
      ))}
    </>
  );
}

/**
 * Holds the toasts until each is read: a toast stays its four seconds from when it appears (or
 * until its action is used), a few show at once, oldest on top, and later ones wait their turn,
 * so a second message never takes the place of one not yet read.
 */
export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<CurrentToast[]>([]);
  const lastKey = useRef(0);
  const timers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const toast = useCallback<ToastFn>((message, options = {}) => {
    const key = ++lastKey.current;
    // The same words raised again while they show or wait are said once.
    setToasts((now) => (now.some((t) => sameToast(t, message, options)) ? now : [...now, { message, options, key }]));
  }, []);
  const dismiss = useCallback((key: number) => setToasts((now) => now.filter((t) => t.key !== key)), []);

  const shown = useMemo(() => toasts.slice(0, TOASTS_SHOWN), [toasts]);

  // Each shown toast's time starts when it appears; one that has gone takes its timer with it.
  useEffect(() => {
    const running = timers.current;
    const keys = new Set(shown.map((t) => t.key));
    for (const [key, timer] of running) {
      if (!keys.has(key)) {
        clearTimeout(timer);
        running.delete(key);
      }
    }
    for (const t of shown) {
      if (!running.has(t.key)) running.set(t.key, setTimeout(() => dismiss(t.key), TOAST_MS));
    }
  }, [shown, dismiss]);
  useEffect(() => {
    const running = timers.current;
    return () => {
      for (const timer of running.values()) clearTimeout(timer);
      running.clear();
    };
  }, []);

  const state = useMemo(() => ({ shown, dismiss }), [shown, dismiss]);

  return (
    <ToastFnContext.Provider value={toast}>
      <ToastStateContext.Provider value={state}>
        {children}
        <div className="qv-toast-region" aria-live="polite">
          <ToastList shown={shown} dismiss={dismiss} />
        </div>
      </ToastStateContext.Provider>
    </ToastFnContext.Provider>
  );
}

/** The toast function; outside a provider it does nothing. */
export function useToast(): ToastFn {
  return useContext(ToastFnContext);
}

/** Draws the toasts here too: child windows place one, as the provider's region is in the main window. */
export function ToastOutlet() {
  const state = useContext(ToastStateContext);
  if (!state || state.shown.length === 0) return null;
  return (
    <div className="qv-toast-region qv-toast-region--outlet" aria-live="polite">
      <ToastList shown={state.shown} dismiss={state.dismiss} />
    </div>
  );
}
