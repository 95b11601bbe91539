import { Suspense } from "react";
import { useSignOutDialog } from "../../session/useSignOutDialog";
import { inShell } from "../../lib/bridge";
import { serverLabel } from "../../api/serverAddress";
import { Avatar, Button } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { CONNECTION_WORDS } from "../../workspace/sidebarRows";
import { shownParts, SIGNED_IN_PARTS } from "./sectionParts";
import { FlowFigure, SectionHeader } from "../blocks";
import type { SectionProps } from "../sectionProps";
import { osName, useAppVersion } from "./platform";
import "./account.css";

/** Who and where the person is signed in, this app, and signing out. */
export function SignedInSection({ onAddServer }: Pick<SectionProps, "onAddServer">) {
  const { me, user, account, state, connection } = useWorkspace();
  const signOut = useSignOutDialog();
  const version = useAppVersion();
  const desktop = inShell();
  const os = osName();
  const server = serverLabel(account.server);
  const online = connection === "online";
  const name = user.name || me.displayName;
  const device = desktop ? (version ? `Quorvane ${version} for ${os}` : `Quorvane for ${os}`) : `A browser on ${os}`;
  const stateWord = CONNECTION_WORDS[connection];

  return (
    <div className="acct">
      <SectionHeader title="Signed in" sub="Who you're signed in as, on which server, and this app." />
      <div className="acct__who">
        <Avatar name={name} handle={me.handle} photo={me.photoUrl ?? user.photoUrl ?? null} size={64} />
        <div className="acct__id">
          <span className="acct__name">{name}</span>
          <span className="acct__mail">{user.email}</span>
          <span className="acct__where">
            {state.workspace.name} · {me.role === "owner" ? "Owner" : "Member"}
          </span>
        </div>
        <Button variant="secondary" icon="plus" onClick={onAddServer}>
          Use another server
        </Button>
      </div>
      <FlowFigure
        label="This device and its server"
        state={online ? "on" : "warn"}
        nodes={[
          { icon: "laptop", label: "This device", detail: device },
          { icon: "server", label: server, detail: online ? "Connected" : stateWord },
        ]}
        caption={online ? `Signed in to ${server}. Messages and files sync live.` : `Not connected to ${server} right now: ${stateWord}.`}
      />
      {shownParts(SIGNED_IN_PARTS, desktop).map((part) => {
        const Body = part.body!;
        return (
          <Suspense key={part.id} fallback={null}>
            <Body />
          </Suspense>
        );
      })}
      <div className="acct__out">
        <Button variant="secondary" icon="log-out" onClick={signOut.ask}>
          Sign out
        </Button>
        <p className="acct__note">Signs this device out of {server}. Your other devices stay signed in.</p>
      </div>
      {signOut.dialog}
    </div>
  );
}
