import { useEffect, useState, type FormEvent } from "react";
import { randomPortraitId, type AgentAppearance } from "../../api/agentAvatars";
import { errorText } from "../../api/errors";
import type { SettingsTarget } from "../../workspace/navigation";
import { firstName } from "../../lib/format";
import { AgentPicturePicker } from "../../onboarding/AgentPicturePicker";
import { DateTimeField } from "../../schedule/slots";
import { Banner, Button, Spinner, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { useOwnedComputers } from "../hooks";
import { SettingsRowGroup, SwitchRow } from "../kit";
import { useStandInsApi } from "./hooks";
import { ComputerChoice, FixedRows, ReviewRow, TimeBox, WizardFoot, WizardHead } from "./parts";
import { useEscapeCancels } from "../useEscapeCancels";
import { DEFAULT_STAND_IN_PLAN, planSummary, STAND_IN_FIXED, tomorrowNine, type StandInPlan } from "./standInRules";
import { StandInPlanEditor, StandInTry } from "./StandInTry";
import "../agents.css";

const STEPS = ["Where it runs", "How it stands in", "Review"] as const;

/** The end checks of "Create stand-in": null when the times may be sent. */
export function standInTimesProblem(fromNow: boolean, from: Date, until: Date, now: Date = new Date()): string | null {
  if (!fromNow) return null;
  if (until.getTime() <= from.getTime()) return "It has to end after it starts.";
  if (until.getTime() <= now.getTime()) return "Pick an end that hasn't passed yet.";
  return null;
}

/** Sets up my stand-in, or leads to the one I have. */
export function StandInWizard({ onNavigate, onCancel }: { onNavigate: (target: SettingsTarget) => void; onCancel: () => void }) {
  const api = useStandInsApi();
  const [mine, setMine] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    api.mine().then(
      (answer) => live && setMine(answer?.agentId ?? null),
      () => live && setMine(null), // a failed check counts as none
    );
    return () => {
      live = false;
    };
  }, [api]);
  useEscapeCancels(onCancel);

  if (mine === undefined) {
    return (
      <div className="ag-wizard">
        <Spinner size={18} />
      </div>
    );
  }
  if (mine) {
    return (
      <div className="ag-wizard qv-premade-have">
        <h2 className="ag-wizard__title">You have a stand-in</h2>
        <p>Each person has one stand-in in a workspace. Set up a time it stands in for you from its page.</p>
        <p className="qv-premade-have__actions">
          <Button variant="ghost" onClick={onCancel}>
            Back
          </Button>
          <Button onClick={() => onNavigate({ tab: "agents", agentId: mine, agentTab: "times" })}>Open my stand-in</Button>
        </p>
      </div>
    );
  }
  return <NewStandIn onNavigate={onNavigate} onCancel={onCancel} />;
}

function NewStandIn({ onNavigate, onCancel }: { onNavigate: (target: SettingsTarget) => void; onCancel: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useStandInsApi();
  const computers = useOwnedComputers(ws.me.id);
  const first = firstName(ws.me.displayName);

  const [at, setAt] = useState(0);
  const [appearance, setAppearance] = useState<AgentAppearance>(() => ({ portraitId: randomPortraitId() }));
  const [gatewayId, setGatewayId] = useState<string | null>(() => computers[0]?.id ?? null);
  const [plan, setPlan] = useState<StandInPlan>(DEFAULT_STAND_IN_PLAN);
  const [fromNow, setFromNow] = useState(false);
  const [from, setFrom] = useState(() => new Date());
  const [until, setUntil] = useState(() => tomorrowNine());
  const [problem, setProblem] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const computer = gatewayId ? ws.state.gateways[gatewayId] : undefined;

  const next = (event?: FormEvent) => {
    event?.preventDefault();
    setProblem(null);
    if (at === 0) {
      if (!gatewayId) setProblem("Pick one of your computers: it runs there.");
      else setAt(1);
    } else if (at === 1) {
      if (plan.places.length === 0) setProblem("Pick at least one place it replies for you.");
      else setAt(2);
    } else void create();
  };

  const create = async () => {
    const wrong = standInTimesProblem(fromNow, from, until);
    if (wrong) {
      setProblem(wrong);
      return;
    }
    setCreating(true);
    try {
      const answer = await api.create({
        gatewayId,
        defaults: plan,
        ...(fromNow ? { period: { startsAt: from.toISOString(), endsAt: until.toISOString(), ...plan } } : {}),
      });
      let member = answer.member;
      member = (await ws.api.applyAgentAppearance(member, appearance)) ?? member;
      ws.upsertMember(member);
      toast(`Created ${member.displayName}`);
      onNavigate({ tab: "agents", agentId: member.id, agentTab: "times" });
    } catch (failure) {
      setProblem(errorText(failure) || "Couldn't create it.");
      setCreating(false);
    }
  };

  const hint =
    computers.length === 0
      ? "Connect a computer first: it runs Claude Code there."
      : computer && !computer.online
        ? `${computer.name} is offline. While all your computers are off it posts your away note, then replies once one is back.`
        : "When this one's off it uses another of yours that's on. When none is, it posts your away note and replies later.";

  return (
    <div className="ag-wizard">
      <WizardHead title="New stand-in" steps={STEPS} at={at} onCancel={onCancel} />
      <form className="ag-wizard__form qv-premade-form" onSubmit={next} noValidate>
        {problem ? <Banner tone="danger">{problem}</Banner> : null}
        {at === 0 ? (
          <>
            <h3 className="ag-wizard__q">Where does it run?</h3>
            <p className="ag-hint">{`When people mention or message you while you're away, it replies for you, briefly, under your name with a \u201cStand-in for ${first}\u201d tag. Only you can see it. It has no tools: it answers from the conversation and your instructions.`}</p>
            <ComputerChoice computers={computers} value={gatewayId} onChange={setGatewayId} hint={hint} />
          </>
        ) : null}
        {at === 1 ? (
          <>
            <h3 className="ag-wizard__q">How should it stand in for you?</h3>
            <AgentPicturePicker value={appearance} onChange={setAppearance} canStore={Boolean(ws.state.workspace.capabilities?.files)} />
            <p className="ag-hint">These are your defaults. Each time you set up can change them, and /away uses them.</p>
            <StandInPlanEditor plan={plan} onChange={setPlan} first={first} />
          </>
        ) : null}
        {at === 2 ? (
          <>
            <h3 className="ag-wizard__q">Ready to create your stand-in?</h3>
            <SettingsRowGroup>
              <ReviewRow label="Runs on" value={computer?.name ?? "—"} detail="Or another of your computers that's on" onChange={() => setAt(0)} />
              <ReviewRow label="Stands in" value={planSummary(plan)} onChange={() => setAt(1)} />
            </SettingsRowGroup>
            <SettingsRowGroup>
              <SwitchRow
                label="Stand in for me from now on"
                detail={fromNow ? "Pick when it starts and ends." : "Or set up a time later, or type /away."}
                checked={fromNow}
                onChange={setFromNow}
              />
              {fromNow ? (
                <div className="ag-fields qv-premade-times">
                  <TimeBox label="From">
                    <DateTimeField value={from} onChange={setFrom} aria-label="From" />
                  </TimeBox>
                  <TimeBox label="Until">
                    <DateTimeField value={until} onChange={setUntil} min={from} aria-label="Until" />
                  </TimeBox>
                </div>
              ) : null}
            </SettingsRowGroup>
            <StandInTry gatewayId={gatewayId} plan={plan} />
            <FixedRows title="Fixed, and can't be loosened" sub="Its access isn't a setting: no rules, tools or sharing change it." rows={STAND_IN_FIXED} />
          </>
        ) : null}
        <WizardFoot
          at={at}
          last={2}
          busy={creating}
          onBack={() => {
            setProblem(null);
            setAt(at - 1);
          }}
          createLabel="Create stand-in"
        />
      </form>
    </div>
  );
}
