import { useEffect, useState } from "react";
import { hasFeature } from "../api/features";
import { useConnectionsApi, useConnectionsOverview, type Connection } from "../agents/connections";
import { SectionHeader } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { ConnectionAsks } from "./ConnectionAsks";
import { ConnectionGroup, useDraftStore, type ConnectionGroupOf, type EditingConnection } from "./ConnectionGroup";
import { connectionRequestBody, GITHUB_APP_TEMPLATE, type ConnectionDraft } from "./connectionDrafts";
import { FeedEntry } from "./FeedEntry";
import { FeedPanel } from "./FeedPanel";
import { FEED_SERVICES, isFeedService, NOT_CONNECTED, useFeedsApi, useGithubApi, type FeedService, type FeedSource, type GithubAppSettings } from "./feeds";
import { GithubEntry } from "./GithubEntry";
import { NewConnectionEntries, OwnConnectionEntry } from "./OwnConnections";
import { messageOf } from "./RelayPickers";
import { TemplateEntry } from "./TemplateEntry";
import "./connections.css";

/*
 * The workspace's Connections: ready-made integrations and its own MCP servers and web APIs,
 * each granted to the agents that need it. Values typed into secret fields live only in the open
 * form and are emptied once saved.
 */

/** The entry to open first: the service asked for, or GitHub when a search went to its agents' tools. */
function firstOpenEntry(openItem: string | undefined, find: string | undefined): string | null {
  if (openItem) return openItem;
  return find === "Agents' GitHub tools" ? "t:github" : null;
}

export function ConnectionsSettings({ openItem, target }: Partial<Pick<SectionProps, "openItem" | "target">>) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const github = useGithubApi();
  const { overview, error, reload } = useConnectionsOverview();
  const [open, setOpen] = useState<string | null>(() => firstOpenEntry(openItem, target?.find));
  const [editing, setEditing] = useState<EditingConnection | null>(null);
  const [app, setApp] = useState<GithubAppSettings | null>(null);
  const [appRound, setAppRound] = useState(0);
  const [sources, setSources] = useState<Record<string, FeedSource>>({});
  const drafts = useDraftStore();
  const githubOn = hasFeature(ws.state.workspace, "github");
  const feedsOn = hasFeature(ws.state.workspace, "feeds");
  const feeds = useFeedsApi();

  useEffect(() => {
    if (!githubOn) return;
    let live = true;
    github.settings().then(
      (settings) => live && setApp(settings),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [github, githubOn, appRound]);

  useEffect(() => {
    if (!feedsOn) return;
    let live = true;
    feeds.sources().then(
      (list) => live && setSources(Object.fromEntries((Array.isArray(list) ? list : []).map((f) => [f.service, f]))),
      () => live && setSources({}),
    );
    return () => {
      live = false;
    };
  }, [feeds, feedsOn]);

  if (!overview) {
    return (
      <div className="qv-cn">
        <SectionHeader title="Connections" sub={error ?? "Loading…"} />
      </div>
    );
  }

  const manage = overview.canManage;
  const toggle = (key: string) => setOpen((now) => (now === key ? null : key));
  const save = async (draft: ConnectionDraft, existing: Connection | null, entryKey: string) => {
    try {
      const body = connectionRequestBody(draft);
      const made = existing ? await api.update(existing.id, body) : await api.add(body);
      if (existing) setEditing(null);
      else drafts.drop(entryKey, false);
      if (!existing && !draft.template && made?.id) setOpen(`c:${made.id}`);
      reload();
      toast(existing ? `${draft.name.trim()} is saved` : `${draft.name.trim()} is connected. Grant it to the agents that need it.`);
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    }
  };
  const group: ConnectionGroupOf = (entryKey, connections, newDraft, addLabel, emptyText) => (
    <ConnectionGroup
      entryKey={entryKey}
      connections={connections}
      overview={overview}
      manage={manage}
      newDraft={newDraft}
      drafts={drafts}
      editing={editing}
      setEditing={setEditing}
      save={save}
      addLabel={addLabel}
      emptyText={emptyText}
      onCloseEmpty={() => setOpen(null)}
      onChanged={reload}
    />
  );

  const known = new Set(overview.templates.map((t) => t.id));
  const byTemplate = (id: string) => overview.connections.filter((c) => c.template === id);
  const own = overview.connections.filter((c) => !c.template || !known.has(c.template));

  const sourceOf = (service: FeedService): FeedSource => sources[service] ?? { ...NOT_CONNECTED, service };
  const feedPanel = (service: FeedService) => (
    <FeedPanel service={service} source={sourceOf(service)} onChanged={(source) => setSources((now) => ({ ...now, [service]: source }))} />
  );
  const feedEntry = (service: FeedService) => (
    <FeedEntry key={`feed:${service}`} service={service} source={sourceOf(service)} open={open === `t:${service}`} onToggle={() => toggle(`t:${service}`)} panel={() => feedPanel(service)} />
  );
  const bitbucketAfterGithub = feedsOn && !known.has("bitbucket");

  return (
    <div className="qv-cn">
      <SectionHeader
        title="Connections"
        sub="MCP servers and web APIs the workspace sets up once. Grant each to the agents that need it: their runs get it only where it's granted, and nobody sees its keys again."
      />
      {!manage ? <p className="qv-cn-muted">Workspace owners connect these and grant them. To get one for an agent you manage, ask in its Tools section.</p> : null}
      {manage && overview.requests.length > 0 ? <ConnectionAsks overview={overview} onDone={reload} /> : null}
      <h3 className="qv-cn-heading">Integrations</h3>
      {known.has(GITHUB_APP_TEMPLATE) || known.has("github") ? (
        <GithubEntry
          overview={overview}
          manage={manage}
          open={open === "t:github"}
          onToggle={() => toggle("t:github")}
          app={app}
          githubOn={githubOn}
          byTemplate={byTemplate}
          drafts={drafts}
          group={group}
          setEditing={setEditing}
          onAppChanged={() => setAppRound((n) => n + 1)}
          onChanged={reload}
        />
      ) : null}
      {bitbucketAfterGithub ? feedEntry("bitbucket") : null}
      {overview.templates
        .filter((t) => t.id !== GITHUB_APP_TEMPLATE && t.id !== "github")
        .map((t) => {
          const key = `t:${t.id}`;
          const service = feedsOn && isFeedService(t.id) ? t.id : null;
          return (
            <TemplateEntry
              key={t.id}
              template={t}
              list={byTemplate(t.id)}
              service={service}
              source={service ? sourceOf(service) : undefined}
              open={open === key}
              onToggle={() => toggle(key)}
              feedPanel={feedPanel}
              group={group}
            />
          );
        })}
      {feedsOn ? FEED_SERVICES.filter((service) => !known.has(service) && !(service === "bitbucket" && bitbucketAfterGithub)).map(feedEntry) : null}
      <h3 className="qv-cn-heading">Your own</h3>
      {own.map((c) => (
        <OwnConnectionEntry
          key={c.id}
          connection={c}
          overview={overview}
          manage={manage}
          open={open === `c:${c.id}`}
          onToggle={() => toggle(`c:${c.id}`)}
          editing={editing}
          setEditing={setEditing}
          save={save}
          onChanged={reload}
        />
      ))}
      {manage ? (
        <NewConnectionEntries open={open} toggle={toggle} group={group} />
      ) : own.length === 0 ? (
        <p className="qv-cn-muted">None yet.</p>
      ) : null}
    </div>
  );
}
