import { useCallback, useEffect, useRef, useState } from "react";
import { EMPTY_CATALOG, type CommandCatalog } from "./language";
import type { CommandsClient } from "./commandsClient";

/* The server's catalogue of commands, shared per server and workspace for a minute. */

const CATALOG_FRESH_MS = 60_000;
const cache = new Map<string, { catalog: CommandCatalog; at: number }>();

export function useCommandCatalog(client: CommandsClient, key: string): [CommandCatalog, () => void] {
  const [catalog, setCatalog] = useState<CommandCatalog>(() => cache.get(key)?.catalog ?? EMPTY_CATALOG);
  const [asked, setAsked] = useState(0);
  const reloaded = useRef(false);
  useEffect(() => {
    let alive = true;
    const cached = cache.get(key);
    if (cached) setCatalog(cached.catalog);
    if (cached && !reloaded.current && Date.now() - cached.at < CATALOG_FRESH_MS) return;
    client.catalog().then(
      (answer) => {
        const value: CommandCatalog = { ...EMPTY_CATALOG, ...answer };
        cache.set(key, { catalog: value, at: Date.now() });
        if (alive) setCatalog(value);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [client, key, asked]);
  const reload = useCallback(() => {
    cache.delete(key);
    reloaded.current = true;
    setAsked((n) => n + 1);
  }, [key]);
  return [catalog, reload];
}
