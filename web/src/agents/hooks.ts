import { useCallback, useEffect, useMemo, useState } from "react";
import { ApiError } from "../api/request";
import type { Gateway, Member } from "../api/types";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { AgentCapabilities, ComputerSetup } from "./model";

/*
 * Shared data of the agent views: the server's templates and command groups, a computer's set-up
 * for new agents, someone's computers, and saving one setting at once.
 */

const failureText = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "Something went wrong.");

// One answer per server: templates of one server must never be offered on another.
const capabilityAsks = new Map<string, Promise<AgentCapabilities>>();
const capabilityAnswers = new Map<string, AgentCapabilities>();

function readCapabilities(answer: unknown): AgentCapabilities {
  const a = (answer ?? {}) as Partial<AgentCapabilities>;
  return { templates: Array.isArray(a.templates) ? a.templates : [], groups: Array.isArray(a.groups) ? a.groups : [] };
}

/** Forgets every answer; for tests. */
export function forgetAgentCapabilities(): void {
  capabilityAsks.clear();
  capabilityAnswers.clear();
}

/** The server's templates and command groups, or null while they load. */
export function useAgentCapabilities(): AgentCapabilities | null {
  const ws = useWorkspace();
  const server = ws.account.server;
  const [answer, setAnswer] = useState<{ server: string; caps: AgentCapabilities } | null>(() => {
    const known = capabilityAnswers.get(server);
    return known ? { server, caps: known } : null;
  });
  useEffect(() => {
    if (capabilityAnswers.has(server)) {
      setAnswer({ server, caps: capabilityAnswers.get(server)! });
      return;
    }
    let live = true;
    let ask = capabilityAsks.get(server);
    if (!ask) {
      ask = ws.api.capabilities().then(readCapabilities);
      capabilityAsks.set(server, ask);
      ask.then(
        (caps) => capabilityAnswers.set(server, caps),
        () => capabilityAsks.delete(server), // a failure is forgotten, so the next use asks again
      );
    }
    ask.then(
      (caps) => live && setAnswer({ server, caps }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [server, ws.api]);
  return answer?.server === server ? answer.caps : null;
}

export type SetupState = "idle" | "loading" | "ready" | "failed";

/** A computer's set-up for new agents, asked only when enabled (its owner's view). */
export function useComputerSetup(gatewayId: string | null | undefined, enabled: boolean) {
  const ws = useWorkspace();
  const [setup, setSetup] = useState<ComputerSetup | null>(null);
  const [state, setState] = useState<SetupState>("idle");
  useEffect(() => {
    setSetup(null);
    if (!gatewayId || !enabled) {
      setState("idle");
      return;
    }
    let live = true;
    setState("loading");
    ws.api.computerSetup(gatewayId).then(
      (answer: ComputerSetup) => {
        if (!live) return;
        setSetup(answer ?? null);
        setState("ready");
      },
      (failure: unknown) => {
        if (!live) return;
        setState(failure instanceof ApiError && failure.status === 403 ? "idle" : "failed");
      },
    );
    return () => {
      live = false;
    };
  }, [gatewayId, enabled, ws.api]);
  return { setup, setSetup, state };
}

/** Online first, then by name. */
function ownedComputers(gateways: Readonly<Record<string, Gateway>>, memberId: string | null | undefined): Gateway[] {
  if (!memberId) return [];
  return Object.values(gateways)
    .filter((g) => g.ownerMemberId === memberId)
    .sort((a, b) => Number(b.online) - Number(a.online) || a.name.localeCompare(b.name));
}

export function useOwnedComputers(memberId: string | null | undefined): Gateway[] {
  const { state } = useWorkspace();
  return useMemo(() => ownedComputers(state.gateways, memberId), [state.gateways, memberId]);
}

/** Saves a part of an agent at once, with a confirmation. */
export function useAgentPatch(member: Member) {
  const ws = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const save = useCallback(
    async (change: Record<string, unknown>, confirmation: string): Promise<boolean> => {
      setBusy(true);
      try {
        const updated = await ws.api.updateAgent(member.id, change);
        if (updated?.id) ws.upsertMember(updated);
        toast(confirmation);
        return true;
      } catch (failure) {
        toast(failureText(failure), { tone: "danger" });
        return false;
      } finally {
        setBusy(false);
      }
    },
    [member.id, toast, ws],
  );
  return { busy, save };
}

export { failureText };
