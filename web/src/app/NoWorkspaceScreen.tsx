import { serverLabel } from "../session/accounts";
import { useSession } from "../session/SessionProvider";
import { Button } from "../ui";
import { TitleBar } from "./TitleBar";
import { WordMark } from "./WordMark";
import { useSignOutDialog } from "./useSignOutDialog";

/**
 * Signed in, but the person belongs to no workspace on this server. The first-run flow that joins
 * or creates one takes this place once it is part of the app.
 */
export function NoWorkspaceScreen({ onAddServer }: { onAddServer: () => void }) {
  const session = useSession();
  const { ask, dialog } = useSignOutDialog();
  const label = session.account ? serverLabel(session.account.server) : "this server";
  return (
    <div className="qv-hallway qv-servererror">
      <TitleBar className="qv-hallway__titlebar" />
      <div className="qv-servererror__body">
        <WordMark large />
        <h1 className="qv-servererror__title">You're not in a workspace on {label} yet.</h1>
        <p className="qv-servererror__text">Ask someone in your team for an invite, then try again.</p>
        <div className="qv-servererror__actions">
          <Button size="lg" onClick={session.retry}>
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
