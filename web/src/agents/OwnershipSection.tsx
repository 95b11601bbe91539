import { useCallback, useEffect, useMemo, useState } from "react";
import type { Gateway, Member } from "../api/types";
import { formatWhen } from "../lib/format";
import { SectionHeader } from "../settings/blocks";
import { Avatar, Badge, Banner, Button, Modal, Select, TextInput, Field, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { failureText } from "./hooks";
import { SettingsRowGroup, SwitchRow } from "./kit";
import { isWorkspaceOwned } from "../workspace/agentRules";
import { agentOwnershipApi, type AcceptAnswer, type AgentTransfer } from "./thinClients";

/*
 * Who is behind an agent: its owner or the workspace, its maintainers, and hand-overs that the
 * receiver accepts on a computer of their choosing.
 */

function useAgentOwnershipApi() {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  return useMemo(() => agentOwnershipApi(server, token, workspaceId), [server, token, workspaceId]);
}

/** The owner, or for a workspace agent or one whose owner left, a workspace owner or a maintainer. */
export function mayActOnOwnership(agent: Member, me: Member): boolean {
  const a = agent.agent;
  if (!a) return false;
  if (a.ownerMemberId === me.id && !a.needsOwnerSince) return true;
  return isWorkspaceOwned(agent) && (me.role === "owner" || (a.maintainers ?? []).includes(me.id));
}

/** The people a hand-over may go to. */
export function handOverChoices(agent: Member, people: readonly Member[], workspaceName: string): { value: string; label: string }[] {
  const a = agent.agent!;
  const out: { value: string; label: string }[] = [];
  if (a.ownership !== "workspace") out.push({ value: "workspace", label: `The workspace (${workspaceName})` });
  for (const p of people) {
    if (p.removedAt || p.kind !== "human") continue;
    if (p.id === a.ownerMemberId && !a.needsOwnerSince) continue;
    out.push({ value: p.id, label: p.displayName });
  }
  return out;
}

export function OwnershipSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentOwnershipApi();
  const a = agent.agent!;
  const me = ws.me;
  const name = agent.displayName;
  const act = mayActOnOwnership(agent, me);
  const [transfer, setTransfer] = useState<AgentTransfer | null>(null);
  const [adding, setAdding] = useState("");
  const [handTo, setHandTo] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    api.transfers().then(
      (list) => live && setTransfer((Array.isArray(list) ? list : []).find((t) => t.agentId === agent.id) ?? null),
      () => live && setTransfer(null),
    );
    return () => {
      live = false;
    };
  }, [api, agent.id]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const takeMember = (answer: unknown) => {
    const member = answer as Member | null;
    if (member?.id) ws.upsertMember(member);
  };

  const workspaceAgent = a.ownership === "workspace";
  const mine = a.ownerMemberId === me.id;
  const owner = ws.member(a.ownerMemberId);
  const sub = workspaceAgent
    ? `${name} is the workspace's: it runs on a workspace computer, paid for by ${typeof a.funding === "string" && a.funding ? a.funding : "the workspace"}, and nobody's personal setup or login.`
    : `${name} is ${mine ? "yours" : `${owner?.displayName ?? "someone"}'s`}: it runs on ${mine ? "your" : "their"} computer with ${mine ? "your" : "their"} login.`;
  const maintainers = a.maintainers ?? [];
  const addable = ws.people.filter((p) => !p.removedAt && !maintainers.includes(p.id) && p.id !== a.ownerMemberId);
  const choices = handOverChoices(agent, ws.people, ws.state.workspace.name);
  const whom =
    transfer?.toKind === "workspace" ? "a workspace owner" : (ws.member(transfer?.toMemberId)?.displayName ?? "them");

  return (
    <div className="ag-page">
      <SectionHeader title="Ownership" sub={sub} />
      {a.needsOwnerSince ? (
        <Banner tone="warning">
          {`Its owner left the workspace on ${formatWhen(a.needsOwnerSince)}. It's paused and off their computer, without their MCP servers or private memories, until someone takes it over.`}
        </Banner>
      ) : null}
      <SettingsRowGroup title="Maintainers" sub="They manage it and approve others' requests with its owner.">
        {maintainers.length === 0 ? <p className="ag-hint">None yet.</p> : null}
        {maintainers.map((id) => {
          const person = ws.member(id);
          return (
            <div key={id} className="sec-row">
              <Avatar name={person?.displayName ?? "Someone"} handle={person?.handle} size={24} memberId={id} />
              <span className="sec-row__main">
                <span className="sec-row__title">
                  {person?.displayName ?? "Someone"} {id === a.ownerMemberId ? <Badge tone="info">accountable</Badge> : null}
                </span>
              </span>
              {act || id === me.id ? (
                <Button
                  variant="ghost"
                  size="sm"
                  disabled={busy}
                  onClick={() => void run(async () => takeMember(await api.removeMaintainer(agent.id, id)))}
                >
                  Remove
                </Button>
              ) : null}
            </div>
          );
        })}
        {act ? (
          <div className="sec-row ag-inline-form">
            <Select
              aria-label="Add a maintainer"
              value={adding}
              placeholder="Add a maintainer…"
              options={[{ value: "", label: "Add a maintainer…" }, ...addable.map((p) => ({ value: p.id, label: p.displayName }))]}
              onChange={(e) => setAdding(e.target.value)}
            />
            <Button
              variant="secondary"
              disabled={busy || !adding}
              onClick={() =>
                void run(async () => {
                  takeMember(await api.addMaintainer(agent.id, adding));
                  setAdding("");
                })
              }
            >
              Add
            </Button>
          </div>
        ) : null}
      </SettingsRowGroup>
      {act ? (
        <SettingsRowGroup
          title="Hand it over"
          sub="It moves to their computer with their login, or a workspace computer. Its MCP servers, the owner's private memories, grants and approvals stay behind."
        >
          {transfer ? (
            <div className="sec-row">
              <span className="sec-row__main">
                <span className="sec-row__title">{`Waiting for ${whom} to accept`}</span>
                <span className="sec-row__detail">{`Since ${formatWhen(transfer.createdAt)}`}</span>
              </span>
              <Button
                variant="secondary"
                disabled={busy}
                onClick={() =>
                  void run(async () => {
                    await api.cancel(transfer.id);
                    setTransfer(null);
                  })
                }
              >
                Cancel
              </Button>
            </div>
          ) : (
            <div className="sec-row ag-inline-form">
              <Select
                aria-label="Hand it to"
                value={handTo}
                placeholder="Hand it to…"
                options={[{ value: "", label: "Hand it to…" }, ...choices]}
                onChange={(e) => setHandTo(e.target.value)}
              />
              <Button
                variant="secondary"
                disabled={busy || !handTo}
                onClick={() =>
                  void run(async () => {
                    setTransfer(await api.handOver(agent.id, handTo));
                    setHandTo("");
                  })
                }
              >
                Ask them
              </Button>
            </div>
          )}
        </SettingsRowGroup>
      ) : null}
    </div>
  );
}

/**
 * The hand-overs waiting for the viewer, with Decline and Take it over; nothing when there are
 * none. Placed in the work views.
 */
export function HandedToYouGroup() {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentOwnershipApi();
  const [list, setList] = useState<AgentTransfer[]>([]);
  const [taking, setTaking] = useState<AgentTransfer | null>(null);
  const load = useCallback(() => {
    api.transfers().then(
      (all) => setList((Array.isArray(all) ? all : []).filter((t) => t.canAccept)),
      () => setList([]),
    );
  }, [api]);
  useEffect(load, [load]);

  if (list.length === 0 && !taking) return null;
  return (
    <section className="sec-group ag-handed" aria-label="Handed to you">
      <h3 className="sec-group__title">Handed to you</h3>
      <div className="sec-rows">
        {list.map((t) => {
          const giver = t.fromMemberId ? (ws.member(t.fromMemberId)?.displayName ?? "Someone") : "The workspace";
          const agentName = ws.member(t.agentId)?.displayName ?? "an agent";
          const toWorkspace = t.toKind === "workspace";
          return (
            <div key={t.id} className="sec-row">
              <span className="sec-row__main">
                <span className="sec-row__title">
                  {giver} {toWorkspace ? "offers the workspace" : "wants to hand you"} <strong>{agentName}</strong>
                </span>
                <span className="sec-row__detail">
                  It would run on {toWorkspace ? "a workspace computer" : "your computer, with your login"}.
                </span>
              </span>
              <Button
                variant="ghost"
                onClick={() => {
                  api.decline(t.id).then(load, (failure: unknown) => toast(failureText(failure), { tone: "danger" }));
                }}
              >
                Decline
              </Button>
              <Button onClick={() => setTaking(t)}>Take it over</Button>
            </div>
          );
        })}
      </div>
      {taking ? (
        <TakeOverDialog
          transfer={taking}
          onClose={() => {
            setTaking(null);
            load();
          }}
        />
      ) : null}
    </section>
  );
}

/** The computers a hand-over may move to: the workspace's, or mine that aren't the workspace's. */
export function takeOverComputers(gateways: Readonly<Record<string, Gateway>>, meId: string, toWorkspace: boolean): Gateway[] {
  return Object.values(gateways)
    .filter((g) => (toWorkspace ? g.workspaceOwned === true : g.ownerMemberId === meId && !g.workspaceOwned))
    .sort((a, b) => Number(b.online) - Number(a.online) || a.name.localeCompare(b.name));
}

export function TakeOverDialog({ transfer, onClose }: { transfer: AgentTransfer; onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentOwnershipApi();
  const toWorkspace = transfer.toKind === "workspace";
  const computers = takeOverComputers(ws.state.gateways, ws.me.id, toWorkspace);
  const [picked, setGatewayId] = useState<string | null>(null);
  // The first computer is chosen until another is picked (the list may arrive after the dialog).
  const gatewayId = picked !== null && computers.some((g) => g.id === picked) ? picked : (computers[0]?.id ?? "");
  const [funding, setFunding] = useState("");
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<AcceptAnswer | null>(null);
  const agentName = ws.member(transfer.agentId)?.displayName ?? "the agent";

  const accept = async () => {
    setBusy(true);
    try {
      const answer = await api.accept(transfer.id, gatewayId || null, toWorkspace ? funding.trim() : undefined);
      if (answer?.agent?.id) ws.upsertMember(answer.agent);
      setDone({ agent: answer.agent, droppedServers: answer?.droppedServers ?? [], retiredMemories: answer?.retiredMemories ?? 0 });
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const blocked = busy || (toWorkspace && (!gatewayId || !funding.trim()));
  const footer = done ? (
    <Button onClick={onClose}>Done</Button>
  ) : (
    <>
      <Button variant="secondary" onClick={onClose}>
        Cancel
      </Button>
      <Button disabled={blocked} onClick={() => void accept()}>
        Take it over
      </Button>
    </>
  );
  return (
    <Modal onClose={onClose} width={500} header={`Take over ${agentName}`} footer={footer}>
      {done ? (
        <p>
          {`It's ${toWorkspace ? "the workspace's" : "yours"} now. `}
          {done.droppedServers.length > 0 ? `Add your own MCP servers for ${done.droppedServers.join(", ")}: the previous owner's stayed with them. ` : ""}
          {done.retiredMemories > 0 ? `${done.retiredMemories} private memories of the previous owner's were retired. ` : ""}
        </p>
      ) : (
        <>
          <p>
            It moves to {toWorkspace ? "a workspace computer, paid for as you say" : "your computer, with your login"}. Its instructions, tools and sharing come
            along; the previous owner's MCP servers, private memories, grants and sessions don't.
          </p>
          <Field label={toWorkspace ? "Workspace computer" : "Your computer"}>
            <Select
              value={gatewayId}
              options={
                computers.length > 0
                  ? computers.map((g) => ({ value: g.id, label: g.online ? g.name : `${g.name} (offline)` }))
                  : [{ value: "", label: toWorkspace ? "No workspace computer yet" : "Choose later" }]
              }
              onChange={(e) => setGatewayId(e.target.value)}
            />
          </Field>
          {toWorkspace ? (
            <Field label="Paid for by">
              <TextInput
                value={funding}
                maxLength={200}
                placeholder="The company's Anthropic API key on the office server"
                onChange={(e) => setFunding(e.target.value)}
              />
            </Field>
          ) : null}
        </>
      )}
    </Modal>
  );
}

/** The switch that makes one of my computers the workspace's; placed on the computer's card. */
export function WorkspaceComputerToggle({ gateway }: { gateway: Gateway }) {
  const toast = useToast();
  const api = useAgentOwnershipApi();
  const [on, setOn] = useState(gateway.workspaceOwned === true);
  const [busy, setBusy] = useState(false);
  useEffect(() => setOn(gateway.workspaceOwned === true), [gateway.workspaceOwned]);
  const change = async (next: boolean) => {
    setBusy(true);
    try {
      await api.workspaceComputer(gateway.id, next);
      setOn(next);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <SwitchRow
      label="The workspace's computer"
      detail="Workspace agents run here, paid for as each one says, with nobody's personal setup. Your own agents can't move here."
      checked={on}
      disabled={busy}
      onChange={(next) => void change(next)}
    />
  );
}

