import { useEffect, useState } from "react";
import { Banner, Button } from "../ui";
import { useWorkspace } from "../workspace/context";

/**
 * Whole seconds left until `seconds` after the value was given, re-evaluated
 * every second; null while the value is null; restarted whenever it changes.
 */
function useCountdown(seconds: number | null): number | null {
  const [left, setLeft] = useState<number | null>(seconds);
  useEffect(() => {
    if (seconds === null) {
      setLeft(null);
      return;
    }
    const until = Date.now() + seconds * 1000;
    const tick = () => setLeft(Math.max(0, Math.ceil((until - Date.now()) / 1000)));
    tick();
    const timer = setInterval(tick, 1000);
    return () => clearInterval(timer);
  }, [seconds]);
  return seconds === null ? null : left;
}

/** What the stream's state means for the person reading: nothing while online. */
export function ConnectionBanner() {
  const { connection, retryIn, retryNow } = useWorkspace();
  const left = useCountdown(connection === "offline" ? retryIn : null);
  if (connection === "connecting") {
    return (
      <Banner tone="warning" icon="refresh-cw">
        <b>Reconnecting…</b> You can keep reading. New messages will appear when the connection is back.
      </Banner>
    );
  }
  if (connection === "offline") {
    return (
      <Banner
        tone="danger"
        icon="wifi-off"
        action={
          <Button variant="link" size="sm" onClick={retryNow}>
            Retry now
          </Button>
        }
      >
        <b>You're offline.</b>
        {left !== null && left > 0 ? ` Retrying in ${left}s.` : " Retrying…"} You can read, but sending is paused until you're back.
      </Banner>
    );
  }
  return null;
}
