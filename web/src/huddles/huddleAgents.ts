import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore, type RefObject } from "react";
import { errorText } from "../api/errors";
import type { ToastFn } from "../ui/toast";
import { voiceApi } from "../voice/voiceApi";
import type { WorkspaceValue } from "../workspace/context";
import { HuddleAgentBridge, HuddleAgentBridges, TOPIC_AGENT_ASK } from "./agentBridge";
import { MAX_HUDDLE_AGENTS, tooManyAgents } from "./agentRules";
import type { HuddlesApi } from "./api";
import type { Current } from "./huddleConnection";
import type { HuddleMedia } from "./media";
import type { HuddleRecord } from "./types";

/*
 * Agents in this window's huddle: the ones added here run from this window, through the voice
 * service, on a bridge each; the others are asked through the huddle's data messages.
 */

export type MakeBridge = (options: ConstructorParameters<typeof HuddleAgentBridge>[0]) => HuddleAgentBridge;

export function useHuddleAgents({
  api,
  toast,
  makeBridge,
  server,
  token,
  workspaceId,
  live_,
  currentRef,
  currentMedia,
  record,
  upsert,
}: {
  api: HuddlesApi;
  toast: ToastFn;
  makeBridge: MakeBridge;
  server: string;
  token: string | null;
  workspaceId: string | null;
  /** The workspace as it is now. */
  live_: RefObject<WorkspaceValue>;
  currentRef: RefObject<Current | null>;
  currentMedia: HuddleMedia | null;
  /** The record of the current huddle. */
  record: HuddleRecord | null;
  upsert: (huddle: HuddleRecord) => void;
}) {
  const voice = useMemo(() => voiceApi({ server, token, workspaceId }), [server, token, workspaceId]);
  const bridges = useMemo(() => new HuddleAgentBridges(), []);
  const agentViews = useSyncExternalStore(bridges.subscribe, bridges.snapshot);
  const recordRef = useRef(record);
  recordRef.current = record;

  // Each bridge hears the huddle's updates and follows the current media.
  useEffect(() => {
    if (!record) return;
    for (const bridge of bridges.all()) bridge.onHuddle(record);
  }, [bridges, record]);
  useEffect(() => {
    for (const bridge of bridges.all()) {
      if (!bridge.open) continue;
      if (currentMedia) bridge.attach(currentMedia);
      // Agents leave with whoever added them.
      else void bridge.hangUp();
    }
  }, [bridges, currentMedia]);
  // Ended bridges leave the registry; a failed one says why.
  useEffect(() => {
    for (const view of agentViews) {
      if (view.phase !== "ended" && view.phase !== "failed") continue;
      bridges.remove(view.agentId, bridges.get(view.agentId));
      if (view.phase === "failed" && view.error) toast(view.error, { tone: "danger" });
    }
  }, [agentViews, bridges, toast]);
  useEffect(() => () => bridges.all().forEach((b) => void b.hangUp()), [bridges]);

  const addAgent = useCallback(
    (agentId: string) => {
      const here = currentRef.current;
      const rec = recordRef.current;
      const w = live_.current;
      const agent = w.agents.find((m) => m.id === agentId);
      if (!here || !rec || !agent) return;
      const mine = bridges.get(agentId);
      if (mine?.open) {
        toast(`${agent.displayName} is already in the huddle.`, { tone: "danger" });
        return;
      }
      const ids = new Set([...rec.agents.map((a) => a.agentId), ...bridges.all().filter((b) => b.open).map((b) => b.agentId)]);
      if (ids.size >= MAX_HUDDLE_AGENTS) {
        toast(tooManyAgents([...ids].map((id) => w.displayName(id))), { tone: "danger" });
        return;
      }
      void (async () => {
        const status = await voice.status().catch(() => null);
        const bridge = makeBridge({
          huddles: api,
          voice,
          huddleId: here.huddleId,
          agent: { id: agent.id, name: agent.displayName, handle: agent.handle },
          nameOf: (id) => live_.current.displayName(id) || "Someone",
          onHuddle: upsert,
          maxCallMinutes: status?.maxCallMinutes ?? 15,
          otherAgents: () =>
            (recordRef.current?.agents ?? [])
              .filter((a) => a.agentId !== agent.id)
              .map((a) => live_.current.agents.find((m) => m.id === a.agentId))
              .filter((m): m is NonNullable<typeof m> => Boolean(m))
              .map((m) => ({ name: m.displayName, handle: m.handle })),
        });
        bridges.add(bridge);
        await bridge.start(here.media);
      })();
    },
    [api, bridges, makeBridge, toast, upsert, voice, currentRef, live_],
  );

  const removeAgent = useCallback(
    (agentId: string) => {
      const here = currentRef.current;
      if (!here) return;
      api.removeAgent(here.huddleId, agentId).then(upsert, (failure) => toast(errorText(failure), { tone: "danger" }));
      const bridge = bridges.get(agentId);
      if (bridge?.open) void bridge.hangUp();
    },
    [api, bridges, toast, upsert, currentRef],
  );

  const askAgent = useCallback(
    (agentId: string) => {
      const here = currentRef.current;
      if (!here) return;
      const bridge = bridges.get(agentId);
      if (bridge?.open) bridge.ask(live_.current.me.id);
      else here.media.sendData(TOPIC_AGENT_ASK, { agentId });
    },
    [bridges, currentRef, live_],
  );

  return { agentViews, addAgent, removeAgent, askAgent };
}
