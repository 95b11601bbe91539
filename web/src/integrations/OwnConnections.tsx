import type { Connection, ConnectionsOverview } from "../agents/connections";
import { ConnectionCard } from "./ConnectionCard";
import { ConnectionCountStatus, IntegrationEntry } from "./ConnectionEntry";
import { ConnectionForm } from "./ConnectionForm";
import type { ConnectionGroupOf, EditingConnection } from "./ConnectionGroup";
import { blankConnectionDraft, connectionIcon, connectionTarget, draftFromConnection, type ConnectionDraft } from "./connectionDrafts";

/* The workspace's own MCP servers and web APIs, filled in by hand rather than from a ready-made integration. */

export function OwnConnectionEntry({
  connection: c,
  overview,
  manage,
  open,
  onToggle,
  editing,
  setEditing,
  save,
  onChanged: reload,
}: {
  connection: Connection;
  overview: ConnectionsOverview;
  manage: boolean;
  open: boolean;
  onToggle: () => void;
  editing: EditingConnection | null;
  setEditing: (value: EditingConnection | null) => void;
  save: (draft: ConnectionDraft, existing: Connection | null, entryKey: string) => Promise<void>;
  onChanged: () => void;
}) {
  return (
    <IntegrationEntry
      id={c.id}
      icon={connectionIcon(c)}
      title={c.name}
      about={c.description || connectionTarget(c)}
      status={<ConnectionCountStatus connections={[c]} />}
      open={open}
      onToggle={onToggle}
    >
      {() =>
        editing?.id === c.id ? (
          <ConnectionForm draft={editing.draft} existing={c} onChange={(draft) => setEditing({ id: c.id, draft })} onCancel={() => setEditing(null)} onSave={() => save(editing.draft, c, `c:${c.id}`)} />
        ) : (
          <ConnectionCard connection={c} overview={overview} manage={manage} onEdit={() => setEditing({ id: c.id, draft: draftFromConnection(c, overview.templates) })} onChanged={reload} />
        )
      }
    </IntegrationEntry>
  );
}

/** The entries that start a new MCP server or web API of the workspace's own. */
export function NewConnectionEntries({ open, toggle, group }: { open: string | null; toggle: (key: string) => void; group: ConnectionGroupOf }) {
  return (
    <>
      <IntegrationEntry id="new-mcp" icon="server" title="Another MCP server" about="A command or a URL you fill in yourself." open={open === "new:mcp"} onToggle={() => toggle("new:mcp")}>
        {() => group("new:mcp", [], () => blankConnectionDraft("mcp"), "Another MCP server", undefined)}
      </IntegrationEntry>
      <IntegrationEntry
        id="new-api"
        icon="globe"
        title="A web API"
        about="A base URL and its keys. Agents call it with call_api; the keys stay on the server."
        open={open === "new:api"}
        onToggle={() => toggle("new:api")}
      >
        {() => group("new:api", [], () => blankConnectionDraft("api"), "A web API", undefined)}
      </IntegrationEntry>
    </>
  );
}
