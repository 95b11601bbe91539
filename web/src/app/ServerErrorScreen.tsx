import { useEffect } from "react";
import { serverLabel } from "../api/serverAddress";
import { useSession } from "../session/SessionProvider";
import { ServerProblemFrame } from "./ServerProblemFrame";

/** Shown while the signed-in server can't be loaded; tries again by itself when the network returns. */
export function ServerErrorScreen({ onAddServer }: { onAddServer: () => void }) {
  const session = useSession();
  const label = session.account ? serverLabel(session.account.server) : "the server";
  const { retry } = session;

  useEffect(() => {
    window.addEventListener("online", retry);
    return () => window.removeEventListener("online", retry);
  }, [retry]);

  return (
    <ServerProblemFrame
      label={label}
      title={<>Can't reach {label}.</>}
      text={
        <>
          {session.error || "The server didn't answer."} Your messages are safe on the server; this device just can't
          see it right now.
        </>
      }
      onRetry={retry}
      onAddServer={onAddServer}
    />
  );
}
