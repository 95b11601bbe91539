import { useEffect, useMemo, useState } from "react";
import { errorText } from "../api/errors";
import type { Conversation } from "../api/types";
import { openSettings } from "../workspace/navigation";
import { AgentPortrait, Button, Icon, useToast } from "../ui";
import { voiceApi, type VoiceStatus } from "../voice/voiceApi";
import { useWorkspace } from "../workspace/context";
import { MAX_HUDDLE_AGENTS, tooManyAgents } from "./agentRules";
import { useHuddles } from "./context";
import { useHuddleLookup } from "./lookup";
import { conversationLabel, firstName } from "./words";
import type { HuddleAgentEntry } from "./types";

const VOICE_OFF_OWNER = "Agents talk in huddles through the workspace's voice provider, and voice calls are off here. Turn them on to add an agent.";
const VOICE_OFF_MEMBER =
  "Agents talk in huddles through the workspace's voice provider, and voice calls are off here. A workspace owner can turn them on in Settings › Workspace › Voice calls.";

/** The sentence under a chosen agent: what it hears, whose minutes it uses, and where it goes. */
function addAgentNote(name: string, othersMine: number, status: VoiceStatus | null, joinsPlace: string | null): string {
  let text = `${name} will hear everyone in the huddle and answer when someone says its name. Work it's asked to do goes in the huddle's thread, in your name. It uses your call minutes`;
  if (othersMine > 0) text += `, as the ${othersMine === 1 ? "agent" : `${othersMine} agents`} you added already do${othersMine === 1 ? "es" : ""}, at the same time`;
  if (status) text += `: ${Math.max(0, Math.floor((status.maxDailyMinutes * 60 - status.usedSeconds) / 60))} left today`;
  text += ", and leaves when you do.";
  if (joinsPlace) text += ` Adding it brings it into ${joinsPlace}, where it sees this huddle and its thread, and only what's said from now on.`;
  return text;
}

/** The invite dialog's Agents tab. */
export function AddAgentPanel({ onClose }: { onClose: () => void }) {
  const h = useHuddles();
  const ws = useWorkspace();
  const toast = useToast();
  const lookup = useHuddleLookup();
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<string | null>(null);
  const [bringing, setBringing] = useState(false);
  const [status, setStatus] = useState<VoiceStatus | null>(null);
  const voiceOn = Boolean(ws.capabilities.voice);
  const api = useMemo(() => voiceApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.api.workspaceId }), [ws.account.server, ws.account.token, ws.api.workspaceId]);
  useEffect(() => {
    if (voiceOn) api.status().then(setStatus, () => setStatus(null));
  }, [api, voiceOn]);

  const record = h.current;
  const conversation = record ? lookup.conversation(record.roomId) : undefined;
  const isPrivate = Boolean(conversation && (conversation.kind !== "room" || conversation.private));
  const place = conversation?.kind === "room" ? conversationLabel(conversation, lookup) : "this conversation";
  const openBridges = h.agentViews.filter((v) => v.phase !== "ended" && v.phase !== "failed");
  const inHuddle = new Set([...(record?.agents.map((a) => a.agentId) ?? []), ...openBridges.map((v) => v.agentId)]);
  const close = (
    <Button variant="secondary" onClick={onClose}>
      Close
    </Button>
  );

  if (!voiceOn) {
    const owner = ws.me.role === "owner";
    return (
      <div className="qv-add-agent">
        <p>{owner ? VOICE_OFF_OWNER : VOICE_OFF_MEMBER}</p>
        <div className="qv-add-agent__foot">
          {close}
          {owner ? (
            <Button
              onClick={() => {
                // The dialog would stay over Settings, in the way of setting the provider up.
                onClose();
                openSettings({ tab: "workspace", workspaceSection: "voice" } as Parameters<typeof openSettings>[0]);
              }}
            >
              Set up voice calls
            </Button>
          ) : null}
        </div>
      </div>
    );
  }
  if (inHuddle.size >= MAX_HUDDLE_AGENTS) {
    return (
      <div className="qv-add-agent">
        <p>{tooManyAgents([...inHuddle].map((id) => ws.displayName(id)))}</p>
        <div className="qv-add-agent__foot">{close}</div>
      </div>
    );
  }

  const notHere = (id: string) => isPrivate && !conversation?.agents?.some((a) => a.memberId === id);
  const usable = ws.agents.filter((m) => !m.removedAt && !m.agent?.job && ws.canUseAgent(m));
  const available = usable.filter((m) => !inHuddle.has(m.id));
  const needle = search.trim().toLowerCase();
  const shown = available
    .filter((m) => !needle || m.displayName.toLowerCase().includes(needle) || m.handle.toLowerCase().includes(needle))
    .sort((a, b) => Number(notHere(a.id)) - Number(notHere(b.id)) || a.displayName.localeCompare(b.displayName));
  const agent = chosen ? ws.agents.find((m) => m.id === chosen) : undefined;
  const mine = openBridges.length;
  const starting = openBridges.some((v) => v.phase === "starting" || v.phase === "connecting");

  const add = async () => {
    if (!agent || !conversation) return;
    setBringing(true);
    if (notHere(agent.id)) {
      try {
        const fields = { agentId: agent.id, scope: "none" };
        const answer = (conversation.kind === "room" ? await ws.api.bringAgentToRoom(conversation.id, fields) : await ws.api.bringAgent(conversation.id, fields)) as Conversation | null;
        if (answer && typeof answer === "object" && "id" in answer) ws.upsertConversation(answer);
      } catch (failure) {
        toast(errorText(failure), { tone: "danger" });
        setBringing(false);
        return;
      }
    }
    h.addAgent(agent.id);
    onClose();
  };

  return (
    <div className="qv-add-agent">
      <input className="qv-input" autoFocus placeholder="Search agents" aria-label="Search agents" value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="qv-invite__list" role="radiogroup" aria-label="Agents">
        {shown.length === 0 ? (
          <p className="qv-invite__empty">{needle && available.length ? "No agent matches." : usable.length ? "Every agent you may use is in this huddle." : "No agents are shared with you."}</p>
        ) : null}
        {shown.map((m) => (
          <label key={m.id} className="qv-invite__person">
            <input type="radio" name="huddle-agent" checked={chosen === m.id} onChange={() => setChosen(m.id)} />
            <span className="qv-add-agent__portrait">
              <AgentPortrait identity={m.id} />
            </span>
            <span className="qv-invite__name">{m.displayName}</span>
            <span className="qv-invite__handle">@{m.handle}</span>
            {notHere(m.id) ? <span className="qv-invite__rung">Not in {place} yet</span> : null}
          </label>
        ))}
      </div>
      {agent ? <p className="qv-invite__note">{addAgentNote(agent.displayName, mine, status, notHere(agent.id) ? place : null)}</p> : null}
      <div className="qv-add-agent__foot">
        <Button variant="secondary" onClick={onClose}>
          Cancel
        </Button>
        <Button disabled={!agent || bringing || starting} onClick={() => void add()}>
          {agent ? `Add ${agent.displayName}` : "Add"}
        </Button>
      </div>
    </div>
  );
}

/** An agent on the stage. */
export function AgentTile({ entry, compact }: { entry: HuddleAgentEntry; compact?: boolean }) {
  const h = useHuddles();
  const ws = useWorkspace();
  const [asked, setAsked] = useState(false);
  useEffect(() => {
    if (!asked) return;
    const timer = setTimeout(() => setAsked(false), 8000);
    return () => clearTimeout(timer);
  }, [asked]);
  const name = ws.displayName(entry.agentId) || "Agent";
  const bridge = h.agentViews.find((v) => v.agentId === entry.agentId);
  const joining = !entry.connected || (bridge !== undefined && bridge.phase !== "live");
  const speaking = !joining && Boolean(h.view?.speaking.includes(entry.agentId));
  const adder = entry.addedBy === ws.me.id ? "you" : firstName(ws.displayName(entry.addedBy));
  const state = joining ? "joining" : speaking ? "speaking" : "listening";
  const classes = ["hw-tile", "hw-agent"];
  if (compact) classes.push("hw-tile--compact");
  if (speaking) classes.push("hw-tile--speaking");
  return (
    <div className={classes.join(" ")} aria-label={`${name}, agent, ${state}, added by ${adder}`} role="group" data-agent={entry.agentId}>
      <span className="hw-agent__portrait" style={{ width: compact ? 36 : 64, height: compact ? 36 : 64 }}>
        <AgentPortrait identity={entry.agentId} />
      </span>
      <span className="hw-tile__name">
        {name} <span className="hw-tile__guest">Agent</span>
      </span>
      {!compact ? <span className="hw-agent__by">Added by {adder}</span> : null}
      {joining ? (
        <span className="hw-tile__state">Joining…</span>
      ) : (
        <span className="hw-agent__listening" title={`${name} is listening to the huddle`}>
          <Icon name="audio-lines" size={12} /> Listening
        </span>
      )}
      {!compact ? (
        <span className="hw-agent__actions">
          {!joining ? (
            <button type="button" className="hw-agent__ask" aria-pressed={asked} title={`Ask ${name}: what you say next is for it`} onClick={() => {
              h.askAgent(entry.agentId);
              setAsked(true);
            }}>
              {asked ? "Go ahead" : "Ask"}
            </button>
          ) : null}
          <button type="button" className="hw-tile__remove" title={`Remove ${name} from the huddle`} aria-label={`Remove ${name} from the huddle`} onClick={() => h.removeAgent(entry.agentId)}>
            <Icon name="x" size={12} />
          </button>
        </span>
      ) : null}
    </div>
  );
}

/** Notices for agents being added and agents in the huddle. */
export function AgentStatusNotices() {
  const h = useHuddles();
  const ws = useWorkspace();
  const record = h.current;
  if (!record) return null;
  const listed = new Set(record.agents.map((a) => a.agentId));
  const adding = h.agentViews.filter((v) => (v.phase === "starting" || v.phase === "connecting") && !listed.has(v.agentId));
  return (
    <>
      {adding.map((v) => (
        <p key={`adding-${v.agentId}`} className="hw-status" role="status">
          Adding {v.agentName}…
        </p>
      ))}
      {record.agents.map((a) => {
        const name = ws.displayName(a.agentId) || "An agent";
        return (
          <p key={a.agentId} className="hw-status hw-status--agent">
            {name} is listening to this huddle
            <button type="button" className="hw-status__stay" onClick={() => h.removeAgent(a.agentId)}>
              Remove
            </button>
          </p>
        );
      })}
    </>
  );
}
