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

const noop: ToastFn = () => {};
const ToastFnContext = createContext<ToastFn>(noop);
const ToastStateContext = createContext<{ current: CurrentToast | null; dismiss: () => void } | null>(null);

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

function CurrentToastView({ current, dismiss }: { current: CurrentToast; dismiss: () => void }) {
  const { options } = current;
  return (
    <Toast
      tone={options.tone}
      action={options.action}
      onAction={() => {
        options.onAction?.();
        dismiss();
      }}
    >
      {current.message}
    </Toast>
  );
}

/** Holds the one toast on screen; a new toast replaces it and restarts its four seconds. */
export function ToastProvider({ children }: { children: ReactNode }) {
  const [current, setCurrent] = useState<CurrentToast | null>(null);
  const lastKey = useRef(0);

  const toast = useCallback<ToastFn>((message, options = {}) => {
    // The key is the time it was raised, nudged forward so two toasts in one millisecond differ.
    const key = Math.max(Date.now(), lastKey.current + 1);
    lastKey.current = key;
    setCurrent({ message, options, key });
  }, []);
  const dismiss = useCallback(() => setCurrent(null), []);

  useEffect(() => {
    if (!current) return;
    const timer = setTimeout(() => setCurrent((now) => (now?.key === current.key ? null : now)), TOAST_MS);
    return () => clearTimeout(timer);
  }, [current]);

  const state = useMemo(() => ({ current, dismiss }), [current, dismiss]);

  return (
    <ToastFnContext.Provider value={toast}>
      <ToastStateContext.Provider value={state}>
        {children}
        <div className="qv-toast-region" aria-live="polite">
          {current ? <CurrentToastView key={current.key} current={current} dismiss={dismiss} /> : null}
        </div>
      </ToastStateContext.Provider>
    </ToastFnContext.Provider>
  );
}

/** The toast function; outside a provider it does nothing. */
export function useToast(): ToastFn {
  return useContext(ToastFnContext);
}

/** Draws the current toast here too: child windows place one, as the provider's region is in the main window. */
export function ToastOutlet() {
  const state = useContext(ToastStateContext);
  if (!state?.current) return null;
  return (
    <div className="qv-toast-region qv-toast-region--outlet" aria-live="polite">
      <CurrentToastView key={state.current.key} current={state.current} dismiss={state.dismiss} />
    </div>
  );
}
