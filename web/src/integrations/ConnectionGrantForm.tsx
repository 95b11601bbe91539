import { useState } from "react";
import type { Member } from "../api/types";
import { useConnectionsApi, type Connection, type ConnectionsOverview } from "../agents/connections";
import { firstName } from "../lib/format";
import { Button, Field, Select, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { connectionTarget } from "./connectionDrafts";
import { ConnectionRoomPicker } from "./ConnectionRoomPicker";
import { messageOf } from "./RelayPickers";
import "./connections.css";

function grantableAgents(agents: readonly Member[], connection: Connection) {
  const granted = new Set(connection.grants.map((g) => g.agentId));
  return agents.filter((a) => a.agent && !a.hidden && !a.removedAt && !a.agent.job && !granted.has(a.id));
}

export function ConnectionGrantForm({ connection, overview, onClose, onDone }: { connection: Connection; overview: ConnectionsOverview; onClose: () => void; onDone: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useConnectionsApi();
  const offered = grantableAgents(ws.agents, connection);
  const [picked, setAgentId] = useState("");
  // The first agent is chosen until another is picked (the list may arrive after the form).
  const agentId = offered.some((a) => a.id === picked) ? picked : (offered[0]?.id ?? "");
  const [some, setSome] = useState(false);
  const [rooms, setRooms] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  if (offered.length === 0) {
    return (
      <div className="qv-cn-grant">
        <p className="qv-cn-muted">Every agent that can have it has it. Agents with a job (status reporters, stand-ins) never get connections.</p>
        <Button variant="link" onClick={onClose}>
          Close
        </Button>
      </div>
    );
  }
  const agent = ws.member(agentId);
  const ownerId = agent?.agent?.ownerMemberId;
  const someoneElse = Boolean(ownerId && ownerId !== ws.me.id);
  const ownerName = firstName(ws.member(ownerId)?.displayName ?? "its owner");
  const stdio = connection.kind === "mcp" && connection.transport === "stdio";
  const grant = async () => {
    setBusy(true);
    try {
      await api.grant(connection.id, agentId, some ? rooms : []);
      toast(stdio && someoneElse ? `Granted. ${ownerName} allows it on their computer first.` : `${agent?.displayName ?? "The agent"} has ${connection.name} from its next run`);
      onDone();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qv-cn-grant">
      <Field label="Agent">
        <Select
          value={agentId}
          options={offered.map((a) => ({ value: a.id, label: `${a.displayName} · ${a.agent?.ownerMemberId === ws.me.id ? "yours" : `${firstName(ws.member(a.agent?.ownerMemberId)?.displayName ?? "someone")}'s`}` }))}
          onChange={(e) => setAgentId(e.target.value)}
        />
      </Field>
      <fieldset className="qv-cn-where">
        <legend>Where it gets it</legend>
        <label>
          <input type="radio" name={`where-${connection.id}`} checked={!some} onChange={() => setSome(false)} /> Everywhere it works
        </label>
        <label>
          <input type="radio" name={`where-${connection.id}`} checked={some} onChange={() => setSome(true)} /> Only in some rooms
        </label>
      </fieldset>
      {some ? <ConnectionRoomPicker legend="Rooms" rooms={overview.rooms} chosen={rooms} onChange={setRooms} /> : null}
      {stdio && someoneElse ? <p className="qv-cn-note">It runs {connectionTarget(connection)} on {ownerName}'s computer, so it waits for them to allow it.</p> : null}
      {connection.kind === "mcp" && !stdio && someoneElse ? <p className="qv-cn-note">Its keys reach {ownerName}'s computer with each run, in a file only they can read.</p> : null}
      {connection.transport === "sse" && agent?.agent?.runtime === "codex" ? <p className="qv-cn-note">Codex can't use SSE servers: {agent.displayName} won't get it.</p> : null}
      <div className="qv-cn-actions">
        <Button variant="secondary" onClick={onClose}>
          Cancel
        </Button>
        <Button disabled={busy || !agentId || (some && rooms.length === 0)} onClick={() => void grant()}>
          Grant
        </Button>
      </div>
    </div>
  );
}
