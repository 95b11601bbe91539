import { useEffect } from "react";
import { serverLabel } from "../session/accounts";
import { useSession } from "../session/SessionProvider";
import { Button } from "../ui";
import { TitleBar } from "./TitleBar";
import { WordMark } from "./WordMark";
import { useSignOutDialog } from "./useSignOutDialog";

/** Shown while the signed-in server can't be loaded; tries again by itself when the network returns. */
export function ServerErrorScreen({ onAddServer }: { onAddServer: () => void }) {
  const session = useSession();
  const { ask, dialog } = useSignOutDialog();
  const label = session.account ? serverLabel(session.account.server) : "the server";
  const { retry } = session;

  useEffect(() => {
    window.addEventListener("online", retry);
    return () => window.removeEventListener("online", retry);
  }, [retry]);

  return (
    <div className="qv-hallway qv-servererror">
      <TitleBar className="qv-hallway__titlebar" />
      <div className="qv-servererror__body">
        <WordMark large />
        <h1 className="qv-servererror__title">Can't reach {label}.</h1>
        <p className="qv-servererror__text">
          {session.error || "The server didn't answer."} Your messages are safe on the server; this device just can't
          see it right now.
        </p>
        <div className="qv-servererror__actions">
          <Button size="lg" onClick={retry}>
            Try again
          </Button>
          <Button size="lg" variant="secondary" className="qv-btn--on-dark" onClick={onAddServer}>
            Use another server
          </Button>
        </div>
        <Button variant="link" className="qv-servererror__signout" onClick={ask}>
          Sign out of {label}
        </Button>
      </div>
      {dialog}
    </div>
  );
}
