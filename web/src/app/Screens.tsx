import { lazy, Suspense, useState } from "react";
import { useSession } from "../session/SessionProvider";
import { ConnectServerScreen } from "./ConnectServerScreen";
import { loadOnboarding, workspaceWindowCode } from "./lazyViews";
import { LoadingShell } from "./LoadingShell";
import { ServerErrorScreen } from "./ServerErrorScreen";
import { SignInScreen } from "./SignInScreen";
import { UpdateNotice } from "../updates/UpdateNotice";
import { useLoaded } from "./useLoaded";

/** A screen without an open workspace, with the update banner standing over it. */
function alone(screen: React.ReactNode) {
  return (
    <>
      {screen}
      <UpdateNotice />
    </>
  );
}

const Onboarding = lazy(loadOnboarding);

/** Chooses the one screen the session calls for. */
export function Screens() {
  const session = useSession();
  const [adding, setAdding] = useState(false);
  const { account, pendingServer, me, status } = session;
  const addServer = () => setAdding(true);
  // With an account the window's code downloads while its data loads, and the window is drawn
  // once it is in, without a suspense fallback (see `useLoaded`). A screen drawn ahead of time into
  // the page itself runs no effect, so it starts no download.
  const WorkspaceWindow = useLoaded(workspaceWindowCode, Boolean(account));

  if (adding && !pendingServer) {
    return alone(<ConnectServerScreen onCancel={() => setAdding(false)} />);
  }

  if (pendingServer && !session.accounts.some((a) => a.server === pendingServer)) {
    const backToWorkspace = account
      ? () => {
          session.cancelPendingServer();
          setAdding(false);
        }
      : undefined;
    return alone(<SignInScreen key={pendingServer} onCancel={backToWorkspace} onDone={() => setAdding(false)} />);
  }

  if (account) {
    if (status === "error") return alone(<ServerErrorScreen onAddServer={addServer} />);
    const opening = <LoadingShell label="Opening your workspace…" onRetry={session.retry} />;
    if (status === "loading" || !me?.user) return alone(opening);
    const workspaceId = me.workspace?.id;
    if (session.onboarding || !workspaceId || !me.member) {
      return alone(
        <Suspense fallback={opening}>
          <Onboarding />
        </Suspense>,
      );
    }
    if (!WorkspaceWindow) return alone(opening);
    return <WorkspaceWindow key={`${account.server}|${workspaceId}`} api={session.api} account={account} me={me} onAddServer={addServer} />;
  }

  return alone(<ConnectServerScreen />);
}
