import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { createApiClient } from "../api/client";
import { serverLabel } from "../api/serverAddress";
import { useSession, type SignInMode } from "../session/SessionProvider";
import { Banner, Button, Field, PresenceDot, Spinner, TextInput, useEscapeLayer } from "../ui";
import { workspaceWindowCode } from "./lazyViews";
import { ScreenFrame } from "./ScreenFrame";

const MIN_PASSWORD = 8;

export interface SignInScreenProps {
  onCancel?: () => void;
  onDone?: () => void;
}

/** Sign in, or create an account, on the session's pending server. */
export function SignInScreen({ onCancel, onDone }: SignInScreenProps) {
  const session = useSession();
  const server = session.pendingServer ?? "";
  const client = useMemo(() => createApiClient(server, null, null), [server]);
  const [mode, setMode] = useState<SignInMode>("login");
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const passwordRef = useRef<HTMLInputElement>(null);
  useEscapeLayer(Boolean(onCancel), () => onCancel?.());
  // The workspace's code downloads and compiles while the person types, in the page's idle time,
  // so that signing in waits only for the server (and, on a press before then, from the press).
  // The message box's editor, which a room loads after its messages, comes along.
  useEffect(() => {
    if (typeof window.requestIdleCallback !== "function") return undefined;
    const warm = () => {
      void workspaceWindowCode.load();
      import("../composer/Composer").then((composer) => composer.preloadComposer(), () => {});
    };
    const idle = window.requestIdleCallback(warm, { timeout: 2000 });
    return () => window.cancelIdleCallback(idle);
  }, []);

  const signup = mode === "signup";
  const ready = email.trim() !== "" && password !== "" && (!signup || name.trim() !== "") && !busy;

  const switchMode = (next: SignInMode) => {
    setMode(next);
    setError(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    if (signup && password.length < MIN_PASSWORD) {
      passwordRef.current?.reportValidity?.();
      return;
    }
    setBusy(true);
    setError(null);
    // The workspace's code downloads while the server checks the password at the latest.
    void workspaceWindowCode.load();
    try {
      // The password goes as typed: spaces in it are part of it.
      const answer = signup
        ? await client.signup(name.trim(), email.trim(), password)
        : await client.login(email.trim(), password);
      await session.completeSignIn(server, answer.token, answer.me, mode);
      onDone?.();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setBusy(false);
    }
  };

  return (
    <ScreenFrame>
      <form className="qv-auth" onSubmit={submit}>
        <h1 className="qv-auth__title">{signup ? "Create your account" : "Sign in"}</h1>
        <div className="qv-auth__server">
          <PresenceDot status="online" />
          <span className="qv-auth__server-label">{serverLabel(server)}</span>
          <Button variant="link" size="sm" onClick={() => session.cancelPendingServer()}>
            change
          </Button>
        </div>
        {error ? (
          <Banner tone="danger" icon="triangle-alert">
            {error}
          </Banner>
        ) : null}
        {signup ? (
          <Field label="Your name" hint="Shown to your team and your agents.">
            <TextInput autoFocus autoComplete="name" value={name} onChange={(e) => setName(e.target.value)} />
          </Field>
        ) : null}
        <Field label="Email">
          <TextInput
            key={mode}
            type="email"
            autoFocus={!signup}
            autoComplete="email"
            spellCheck={false}
            autoCapitalize="off"
            value={email}
            invalid={Boolean(error)}
            onChange={(e) => setEmail(e.target.value)}
          />
        </Field>
        <Field label="Password" hint={signup ? "At least 8 characters." : undefined}>
          <TextInput
            ref={passwordRef}
            type="password"
            autoComplete={signup ? "new-password" : "current-password"}
            minLength={signup ? MIN_PASSWORD : undefined}
            value={password}
            invalid={Boolean(error)}
            onChange={(e) => setPassword(e.target.value)}
          />
        </Field>
        <Button type="submit" full size="lg" disabled={!ready}>
          {busy ? (
            <>
              <Spinner size={14} /> {signup ? "Creating your account…" : "Signing in…"}
            </>
          ) : signup ? (
            "Create account"
          ) : (
            "Sign in"
          )}
        </Button>
        <div className="qv-auth__foot">
          {signup ? (
            <span>
              Already have an account?{" "}
              <Button variant="link" onClick={() => switchMode("login")}>
                Sign in
              </Button>
            </span>
          ) : (
            <span>
              New here?{" "}
              <Button variant="link" onClick={() => switchMode("signup")}>
                Create an account
              </Button>
            </span>
          )}
          {onCancel ? (
            <Button variant="link" onClick={onCancel}>
              Cancel
            </Button>
          ) : null}
        </div>
      </form>
    </ScreenFrame>
  );
}
