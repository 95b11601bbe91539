import type { ApiClient } from "../api/client";
import type { Me } from "../api/types";
import type { Account } from "../session/accounts";
import { WorkspaceProvider } from "../workspace/WorkspaceProvider";
import { MainWindow } from "./MainWindow";

export interface WorkspaceWindowProps {
  api: ApiClient;
  account: Account;
  me: Me;
  /** Starts adding another server (the workspace menu's "Add another server"). */
  onAddServer: () => void;
}

/**
 * An open workspace: its live data around its window. Its own chunk, so the connect and sign-in
 * screens carry none of its code; the chunk downloads while the person's data loads.
 */
export default function WorkspaceWindow({ api, account, me, onAddServer }: WorkspaceWindowProps) {
  return (
    <WorkspaceProvider api={api} account={account} me={me}>
      <MainWindow onAddServer={onAddServer} />
    </WorkspaceProvider>
  );
}
