import type { Gateway } from "../api/types";
import { CodeBlock } from "../ui";
import { compareAppAndServer } from "../updates/versions";
import { useWorkspace } from "../workspace/context";

export function GatewayRequirementsNote() {
  return (
    <p className="qv-pc__note">
      Needs Node 22+ and Claude Code or Codex signed in on that machine. On a Linux server, also run <code>sudo loginctl enable-linger $USER</code> so it keeps
      running after you log out.
    </p>
  );
}

const UPDATE_BY_INSTALL: Record<string, { text: string; command: string | null }> = {
  bundled: { text: "Update the Quorvane app on this computer. If you already updated it, restart the app to load the new gateway.", command: null },
  binary: { text: "Run this on that computer:", command: "quorvane-gateway update" },
  npm: { text: "Run this on that computer:", command: "npm install -g quorvane-gateway@latest" },
  container: { text: "Pull the new image where it runs:", command: "docker compose pull && docker compose up -d" },
};
const UPDATE_OTHERWISE = { text: "Run this on that computer:", command: "npx quorvane-gateway@latest service install" };

/** How to bring a gateway up to the server's version, by how it was installed. */
export function gatewayUpdateAdvice(install: string | undefined): { text: string; command: string | null } {
  return (install && Object.hasOwn(UPDATE_BY_INSTALL, install) ? UPDATE_BY_INSTALL[install] : undefined) ?? UPDATE_OTHERWISE;
}

export function GatewayVersionNote({ gateway }: { gateway: Gateway }) {
  const ws = useWorkspace();
  const workspace = ws.state.workspace;
  const result = compareAppAndServer(gateway.info?.version ?? null, workspace.serverVersion ?? null);
  if (result.relation === "app-newer") {
    return (
      <p className="qv-pc__note">
        Its gateway ({result.app}) is newer than {workspace.name}'s server ({result.server}). Update the server to match.
      </p>
    );
  }
  if (result.relation !== "app-older") return null;
  const advice = gatewayUpdateAdvice(gateway.info?.install);
  return (
    <div className="qv-pc__note qv-pc__note--update">
      <strong>Gateway update available</strong>{" "}
      <span>
        {result.app} → {result.server}
      </span>
      <p>{advice.text}</p>
      {advice.command ? <CodeBlock label="Terminal" lines={[advice.command]} /> : null}
    </div>
  );
}
