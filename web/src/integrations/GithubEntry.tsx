import { useConnectionsApi, type Connection, type ConnectionsOverview } from "../agents/connections";
import { Button, useToast } from "../ui";
import { ConnectionCard } from "./ConnectionCard";
import { ConnectionCountStatus, IntegrationEntry } from "./ConnectionEntry";
import type { ConnectionGroupOf, DraftStore, EditingConnection } from "./ConnectionGroup";
import { draftFromConnection, draftFromTemplate, GITHUB_APP_TEMPLATE, GITHUB_HOSTED_MCP_URL } from "./connectionDrafts";
import type { GithubAppSettings } from "./feeds";
import { GithubAppPanel } from "./GithubAppPanel";
import { messageOf } from "./RelayPickers";
import "./connections.css";

/** GitHub: the workspace's GitHub App, the agents' GitHub tools it gives, and personal access tokens instead. */
export function GithubEntry({
  overview,
  manage,
  open,
  onToggle,
  app,
  githubOn,
  byTemplate,
  drafts,
  group,
  setEditing,
  onAppChanged,
  onChanged: reload,
}: {
  overview: ConnectionsOverview;
  manage: boolean;
  open: boolean;
  onToggle: () => void;
  app: GithubAppSettings | null;
  githubOn: boolean;
  byTemplate: (id: string) => Connection[];
  drafts: DraftStore;
  group: ConnectionGroupOf;
  setEditing: (value: EditingConnection | null) => void;
  onAppChanged: () => void;
  onChanged: () => void;
}) {
  const api = useConnectionsApi();
  const toast = useToast();
  const appVerified = Boolean(app?.verifiedAt);

  const giveGithubTools = async () => {
    try {
      await api.add({
        name: overview.connections.some((c) => c.name === "github") ? "github-app" : "github",
        kind: "mcp",
        description: "GitHub, as the workspace's app: issues, pull requests, code and Actions on the repositories it's installed on.",
        template: GITHUB_APP_TEMPLATE,
        transport: "http",
        command: "",
        args: [],
        env: [],
        headers: [],
        url: GITHUB_HOSTED_MCP_URL,
        enabled: true,
      });
      reload();
      toast("Agents can use GitHub once you grant it to them.");
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    }
  };

  const appConnection = byTemplate(GITHUB_APP_TEMPLATE)[0];
  const tokens = byTemplate("github");
  const tokenTemplate = overview.templates.find((x) => x.id === "github");
  return (
    <IntegrationEntry
      id="github"
      icon="github"
      title="GitHub"
      about="Rooms follow repositories, issues become tasks for agents, and agents get GitHub tools, through the workspace's own GitHub App."
      status={<ConnectionCountStatus connections={[...(appConnection ? [appConnection] : []), ...tokens]} appVerified={appVerified} />}
      open={open}
      onToggle={onToggle}
    >
      {() => {
        const tools = (
          <section className="qv-cn-block">
            <h4>Agents' GitHub tools</h4>
            {appConnection ? (
              <ConnectionCard
                connection={appConnection}
                overview={overview}
                manage={manage}
                onEdit={() => setEditing({ id: appConnection.id, draft: draftFromConnection(appConnection, overview.templates) })}
                onChanged={reload}
              />
            ) : !appVerified ? (
              <p className="qv-cn-muted">Once GitHub is connected, agents can use it as a tool here, acting as the app.</p>
            ) : manage ? (
              <>
                <p className="qv-cn-muted">Agents get GitHub's tools, acting as the app on the repositories it's installed on, with a short-lived token for each run. No one's own token.</p>
                <Button onClick={() => void giveGithubTools()}>Give agents GitHub tools</Button>
              </>
            ) : (
              <p className="qv-cn-muted">Not set up yet. A workspace owner does that here.</p>
            )}
          </section>
        );
        const tokenBlock = tokenTemplate ? (
            <details className="qv-cn-block" open={tokens.length > 0 || drafts.get("t:github:token") !== undefined}>
              <summary>Use a personal access token instead</summary>
              <p className="qv-cn-muted">
                The tools act as whoever's token it is, on everything they can reach. Use it only when agents must act as a particular person, or reach repositories
                the app isn't installed on.
              </p>
              {group("t:github:token", tokens, () => draftFromTemplate(tokenTemplate), "Add another token")}
            </details>
        ) : null;
        return githubOn && app ? (
          <GithubAppPanel settings={app} onChanged={onAppChanged} advanced={tokenBlock}>
            {tools}
          </GithubAppPanel>
        ) : (
          <>
            {tools}
            {tokenBlock}
          </>
        );
      }}
    </IntegrationEntry>
  );
}
