import { serverLabel } from "../session/accounts";
import { useSession } from "../session/SessionProvider";
import { ServerProblemFrame } from "./ServerProblemFrame";

/**
 * Signed in, but the person belongs to no workspace on this server. The first-run flow that joins
 * or creates one takes this place once it is part of the app.
 */
export function NoWorkspaceScreen({ onAddServer }: { onAddServer: () => void }) {
  const session = useSession();
  const label = session.account ? serverLabel(session.account.server) : "this server";
  return (
    <ServerProblemFrame
      label={label}
      title={<>You're not in a workspace on {label} yet.</>}
      text="Ask someone in your team for an invite, then try again."
      onRetry={session.retry}
      onAddServer={onAddServer}
    />
  );
}
