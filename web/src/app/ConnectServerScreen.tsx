import { useState, type FormEvent } from "react";
import { ApiError, NOT_A_SERVER, checkServer } from "../api/request";
import { isLocalDevServer, isServerAddress, serverLabel, toServerAddress } from "../api/serverAddress";
import { useSession } from "../session/SessionProvider";
import { Button, Field, Spinner, TextInput, useEscapeLayer } from "../ui";
import { ScreenFrame } from "./ScreenFrame";

const HTTPS_ONLY = "The app only connects over https://, except to localhost while you develop.";

/** What stops an address before it is checked, or null when it may be checked. */
function connectRefusal(address: string, signedInServers: readonly string[]): string | null {
  if (!isServerAddress(address)) {
    return `"${serverLabel(address)}" isn't a server address. Check it for typos; an address looks like https://quorvane.example.com.`;
  }
  if (/^http:\/\//i.test(address) && !isLocalDevServer(address)) return HTTPS_ONLY;
  if (signedInServers.includes(address)) {
    return `You're already signed in to ${serverLabel(address)}. Switch to it from the workspace menu.`;
  }
  return null;
}

/** The sentence for a failed check of `address`. */
function checkFailure(address: string, failure: unknown): string {
  if (failure instanceof ApiError && failure.message === NOT_A_SERVER) {
    return `${serverLabel(address)} answered, but it isn't a Quorvane server. Check the address.`;
  }
  return `No Quorvane server answered at ${address}. Check the address, or ask whoever runs your server if it's up.`;
}

export function ConnectServerScreen({ onCancel }: { onCancel?: () => void }) {
  const session = useSession();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState<string | null>(null);
  useEscapeLayer(Boolean(onCancel), () => onCancel?.());

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!text.trim() || checking) return;
    const address = toServerAddress(text);
    const refusal = connectRefusal(
      address,
      session.accounts.map((a) => a.server),
    );
    if (refusal) {
      setError(refusal);
      return;
    }
    setChecking(address);
    try {
      await checkServer(address);
      session.chooseServer(address);
    } catch (failure) {
      setError(checkFailure(address, failure));
    } finally {
      setChecking(null);
    }
  };

  return (
    <ScreenFrame>
      <form className="qv-auth" onSubmit={submit} noValidate>
        <h1 className="qv-auth__title">Connect to your server</h1>
        <p className="qv-auth__lead">Quorvane is self-hosted. Enter the address your team uses.</p>
        <Field label="Server address" hint={error ? undefined : "Starts with https://"} error={error}>
          <TextInput
            mono
            autoFocus
            value={text}
            invalid={Boolean(error)}
            placeholder="https://quorvane.example.com"
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            autoComplete="url"
            inputMode="url"
            onChange={(event) => {
              setText(event.target.value);
              setError(null);
            }}
          />
        </Field>
        <Button type="submit" full size="lg" disabled={!text.trim() || Boolean(checking)}>
          {checking ? (
            <>
              <Spinner size={14} /> Checking {serverLabel(checking)}…
            </>
          ) : (
            "Connect"
          )}
        </Button>
        {onCancel ? (
          <div className="qv-auth__foot">
            <Button variant="link" onClick={onCancel}>
              Cancel
            </Button>
          </div>
        ) : null}
      </form>
    </ScreenFrame>
  );
}
