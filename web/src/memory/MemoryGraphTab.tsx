import { useMemo, useState } from "react";
import { Icon, IconButton } from "../ui";
import { GraphSidePanel } from "./GraphSidePanel";
import { GRAPH_LAYERS, buildMemoryGraph } from "./graph";
import { MemoryGraphCanvas } from "./MemoryGraphCanvas";
import { useMemory } from "./MemoryContext";
import { MEMORY_KINDS, isExpired, memoryKind } from "./model";
import "./memory.css";

export function MemoryGraphTab() {
  const { agent, all, live, episodes, people, place } = useMemory();
  const [query, setQuery] = useState("");
  const [layers, setLayers] = useState<Set<string>>(() => new Set(GRAPH_LAYERS.filter((l) => l.on).map((l) => l.id)));
  const [kinds, setKinds] = useState<Set<string>>(() => new Set(MEMORY_KINDS.map((k) => k.id)));
  const [selected, setSelected] = useState<string | null>(null);
  const [reveal, setReveal] = useState<{ id: string } | null>(null);
  const now = useMemo(() => Date.now(), []);
  const data = useMemo(
    () => buildMemoryGraph({ memories: all, episodes: episodes ?? [], agentId: agent.id, people, kinds, layers, place: (id, where) => place(id, where), now }),
    [all, episodes, agent.id, people, kinds, layers, place, now],
  );
  const toggle = (set: Set<string>, id: string) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };
  const history = layers.has("history");
  const hint = window.matchMedia?.("(pointer: coarse)").matches
    ? "Drag to move things, pinch to zoom, tap to see what something connects to."
    : "Drag to move things · pinch or ⌘/Ctrl + scroll to zoom · arrow keys step through, Enter selects";
  return (
    <div className="qv-graph">
      <p className="qv-memory__lead">
        How {agent.displayName}'s memories connect: each one to the conversation it was learned in, the people it's about or who added it, and where it came from. Like
        the list, it shows only what you could read yourself.
      </p>
      <div className="qv-memory__toolbar">
        <div className="qv-memory__search">
          <Icon name="search" size={14} />
          <input aria-label="Find in the graph" placeholder="Find in the graph" value={query} onChange={(e) => setQuery(e.target.value)} />
          {query ? <IconButton icon="x" size="sm" label="Clear the search" onClick={() => setQuery("")} /> : null}
        </div>
      </div>
      <div className="qv-memory__chips" role="group" aria-label="Layers">
        {GRAPH_LAYERS.map((l) => (
          <button key={l.id} type="button" className="qv-memory__chip" aria-pressed={layers.has(l.id)} onClick={() => setLayers((s) => toggle(s, l.id))}>
            {l.label}
          </button>
        ))}
      </div>
      <div className="qv-memory__chips" role="group" aria-label="Kinds">
        {MEMORY_KINDS.map((k) => (
          <button key={k.id} type="button" className="qv-memory__chip" aria-pressed={kinds.has(k.id)} onClick={() => setKinds((s) => toggle(s, k.id))}>
            <Icon name={k.icon} size={13} /> {k.plural} <span>{live.filter((m) => memoryKind(m) === k.id && (history || !isExpired(m, now))).length}</span>
          </button>
        ))}
      </div>
      {data.nodes.length === 0 ? (
        <p className="qv-memory__empty">{live.length > 0 ? "Nothing to draw. Turn a kind or a layer back on." : "Nothing to draw yet."}</p>
      ) : (
        <div className="qv-graph__body">
          <MemoryGraphCanvas data={data} query={query} selected={selected} onSelect={setSelected} reveal={reveal} />
          <GraphSidePanel
            data={data}
            selected={selected}
            onSelect={(id) => {
              setSelected(id);
              if (id) setReveal({ id });
            }}
          />
        </div>
      )}
      <p className="qv-memory__hint">
        Size: times recalled · Core (pinned) · Learned in · Names them · Took part, added it, or where · Replaced by. {hint}
      </p>
    </div>
  );
}
