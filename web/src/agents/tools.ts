import { useCallback, useEffect, useMemo, useState } from "react";
import { useWorkspace } from "../workspace/context";
import { agentToolsApi } from "./thinClients";

/* The tool catalogue, an agent's tool choices and the workspace's skills. */

export interface ToolSpec {
  id: string;
  label: string;
  description: string;
  group: string;
  defaultOn: boolean;
  defaultNote?: string;
  requires?: string[];
  ownerOnly?: boolean;
}

export interface ToolCatalog {
  tools: ToolSpec[];
  groups: { id: string; label: string; description?: string }[];
  cliPresets: { id: string; label: string; description?: string; rules: string[] }[];
}

export interface ToolEntry {
  enabled?: boolean;
  note?: string;
  localNetwork?: boolean;
}

export interface AgentTools {
  tools: Record<string, ToolEntry>;
  skills: string[];
  customServers?: unknown[];
}

export interface WorkspaceSkill {
  name: string;
  description: string;
  version: number;
  versions: number;
  files: number;
  size: number;
  uploadedBy?: string;
  uploadedAt?: string;
}

export function useAgentToolsApi() {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  return useMemo(() => agentToolsApi(server, token, workspaceId), [server, token, workspaceId]);
}

/** What differs from the catalogue's defaults; tools with nothing left are left out. */
export function toolOverrides(catalog: ToolCatalog, edited: Record<string, ToolEntry>): Record<string, ToolEntry> {
  const out: Record<string, ToolEntry> = {};
  for (const tool of catalog.tools) {
    const entry = edited[tool.id];
    if (!entry) continue;
    const kept: ToolEntry = {};
    if (entry.enabled !== undefined && entry.enabled !== tool.defaultOn) kept.enabled = entry.enabled;
    if (entry.note !== undefined && entry.note.trim() !== (tool.defaultNote ?? "")) kept.note = entry.note;
    if (tool.id === "view_page" && entry.localNetwork) kept.localNetwork = true;
    if (Object.keys(kept).length > 0) out[tool.id] = kept;
  }
  return out;
}

export const toolOn = (tool: ToolSpec, entry: ToolEntry | undefined) => entry?.enabled ?? tool.defaultOn;
export const toolNote = (tool: ToolSpec, entry: ToolEntry | undefined) => entry?.note ?? tool.defaultNote ?? "";

/** Tools whose override changed, plus one when the chosen skills differ as a set. */
export function toolChanges(catalog: ToolCatalog, edited: AgentTools, saved: AgentTools): number {
  const now = toolOverrides(catalog, edited.tools);
  const before = toolOverrides(catalog, saved.tools);
  let n = catalog.tools.filter((t) => JSON.stringify(now[t.id] ?? {}) !== JSON.stringify(before[t.id] ?? {})).length;
  const a = new Set(edited.skills);
  const b = new Set(saved.skills);
  if (a.size !== b.size || [...a].some((s) => !b.has(s))) n++;
  return n;
}

// One catalogue per server: a failed answer is forgotten so the next use asks again.
const catalogs = new Map<string, Promise<ToolCatalog>>();

export function useToolCatalog(): { catalog: ToolCatalog | null; failed: boolean; retry: () => void } {
  const ws = useWorkspace();
  const api = useAgentToolsApi();
  const server = ws.account.server;
  const [state, setState] = useState<{ catalog: ToolCatalog | null; failed: boolean }>({ catalog: null, failed: false });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    let ask = catalogs.get(server);
    if (!ask) {
      ask = api.catalog().then((c: ToolCatalog) => ({ tools: c?.tools ?? [], groups: c?.groups ?? [], cliPresets: c?.cliPresets ?? [] }));
      catalogs.set(server, ask);
      ask.catch(() => catalogs.delete(server));
    }
    setState({ catalog: null, failed: false });
    ask.then(
      (catalog) => live && setState({ catalog, failed: false }),
      () => live && setState({ catalog: null, failed: true }),
    );
    return () => {
      live = false;
    };
  }, [api, server, attempt]);
  return { ...state, retry: useCallback(() => setAttempt((n) => n + 1), []) };
}

export function forgetToolCatalogs(): void {
  catalogs.clear();
}

export function useWorkspaceSkills() {
  const api = useAgentToolsApi();
  const [skills, setSkills] = useState<WorkspaceSkill[] | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    let live = true;
    api.skills().then(
      (list: WorkspaceSkill[]) => live && setSkills(Array.isArray(list) ? list : []),
      () => live && setSkills([]),
    );
    return () => {
      live = false;
    };
  }, [api, round]);
  return { skills, reload: useCallback(() => setRound((n) => n + 1), []) };
}

export function formatSkillSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}
