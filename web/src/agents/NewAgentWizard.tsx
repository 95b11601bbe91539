import { Suspense, useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { randomPortraitId, type AgentAppearance } from "../api/agentAvatars";
import { hasFeature } from "../api/features";
import type { SettingsTarget } from "../workspace/navigation";
import { PORTRAIT_ASSETS } from "../lib/portraits";
import { AgentPicturePicker } from "../onboarding/AgentPicturePicker";
import { computerWord, inShell } from "../lib/shell";
import { hasBody } from "../workspace/builtSections";
import { Banner, Button, Field, Icon, IconButton, Select, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { AgentSetupHandle } from "../voice/session";
import { useVoiceOptional } from "../voice/context";
import { CallBarSlot } from "../voice/slots";
import { readSetupFill, setupFormSummary } from "./setupCall";
import { AcpCommandField, AgentFolderField } from "./acpFields";
import { templateOptions } from "./abilityWords";
import { useAgentCapabilities, useComputerSetup, useOwnedComputers } from "./hooks";
import { inheritSummary } from "./inherit";
import { RadioRows, ReviewRow, SettingsRowGroup } from "./kit";
import {
  agentFormValues,
  agentSaveErrors,
  applyTemplate,
  defaultRuntime,
  describeAbilities,
  makeHandle,
  modelLabel,
  modelOptions,
  runtimeName,
  runtimeOptions,
  runtimeReport,
  suggestTemplate,
  typedHandle,
  withAcp,
  withRuntime,
  type AgentErrors,
  type AgentFormValues,
  type Runtime,
} from "./model";
import { premadeAgent, premadeAgents, type PremadeAgent } from "./premade/premadeAgents";
import { StandInWizard, StatusReporterWizard } from "./premade/lazy";
import "./agents.css";
import { useEscapeCancels } from "./useEscapeCancels";

/*
 * Creating a personal agent in three steps, with a preview of it beside the form.
 */

type WizardStep = "computer" | "purpose" | "where" | "review";

const NEW_AGENT_STEPS: readonly { id: WizardStep; label: string }[] = [
  { id: "purpose", label: "What it's for" },
  { id: "where", label: "Where it runs" },
  { id: "review", label: "Review" },
];

export interface CreateInput {
  values: AgentFormValues;
  handleTouched: boolean;
  folder: "own" | "choose";
}

/** The create body: a handle only when the person touched it, ACP only with ACP. */
export function createBody({ values, handleTouched, folder }: CreateInput): Record<string, unknown> {
  const body: Record<string, unknown> = {
    name: values.name.trim(),
    purpose: values.purpose.trim(),
    instructions: values.instructions,
    gatewayId: values.gatewayId,
    workdir: folder === "choose" ? values.workdir.trim() : "",
    accessLevel: values.accessLevel,
    model: values.model,
    sessionMode: values.sessionMode,
    sessionAccess: false,
    starters: [],
    runtime: values.runtime,
    permissionMode: values.permissionMode,
    template: values.template,
    commandGroups: values.commandGroups,
    web: values.web,
    inherit: values.inherit,
  };
  const handle = values.handle.trim().replace(/^@/, "");
  if (handleTouched && handle) body.handle = handle;
  if (values.runtime === "acp") body.acp = values.acp;
  return body;
}


export interface NewAgentWizardProps {
  onNavigate: (target: SettingsTarget) => void;
  onCancel: () => void;
  onOpenConversation?: (id: string) => void;
  initialPremade?: string | null;
}

export function NewAgentWizard({ onNavigate, onCancel, onOpenConversation, initialPremade }: NewAgentWizardProps) {
  const [premade, setPremade] = useState<PremadeAgent | null>(() => premadeAgent(initialPremade) ?? null);
  if (premade) {
    const Setup = premade.id === "status_reporter" ? StatusReporterWizard : StandInWizard;
    return (
      <Suspense fallback={null}>
        <Setup onNavigate={onNavigate} onCancel={() => setPremade(null)} />
      </Suspense>
    );
  }
  return <PersonalAgentWizard onNavigate={onNavigate} onCancel={onCancel} onOpenConversation={onOpenConversation} onPremade={setPremade} />;
}

function PersonalAgentWizard({
  onNavigate,
  onCancel,
  onOpenConversation,
  onPremade,
}: Omit<NewAgentWizardProps, "initialPremade"> & { onPremade: (entry: PremadeAgent) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const caps = useAgentCapabilities();
  const computers = useOwnedComputers(ws.me.id);
  const acpAllowed = hasFeature(ws.state.workspace, "acp");
  const computersLanded = hasBody("computers");

  const [appearance, setAppearance] = useState<AgentAppearance>(() => ({ portraitId: randomPortraitId() }));
  const face = appearance.customPhoto ?? PORTRAIT_ASSETS[appearance.portraitId];
  const [values, setValues] = useState<AgentFormValues>(() => {
    const first = computers[0] ?? null;
    return { ...agentFormValues(null, first?.id ?? null), runtime: defaultRuntime(first) };
  });
  const [step, setStep] = useState<WizardStep>(() => (computers.length === 0 ? "computer" : "purpose"));
  const [handleTouched, setHandleTouched] = useState(false);
  const [handleOpen, setHandleOpen] = useState(false);
  const [templatePicked, setTemplatePicked] = useState(false);
  const [suggested, setSuggested] = useState<string | null>(null);
  const [folder, setFolder] = useState<"own" | "choose">("own");
  const [errors, setErrors] = useState<AgentErrors>({});
  const [creating, setCreating] = useState<"page" | "chat" | null>(null);

  const computer = values.gatewayId ? ws.state.gateways[values.gatewayId] : undefined;
  const { setup } = useComputerSetup(values.gatewayId, true);
  const defaults = setup?.defaults ?? null;

  const set = (change: Partial<AgentFormValues>) => setValues((now) => ({ ...now, ...change }));

  // The computer's defaults for new agents; a template picked by hand stays.
  const pickedRef = useRef(templatePicked);
  pickedRef.current = templatePicked;
  useEffect(() => {
    if (!defaults) return;
    setValues((now) => {
      const next = { ...now, inherit: defaults.inherit ?? now.inherit };
      if (pickedRef.current) return next;
      return {
        ...next,
        template: defaults.template ?? next.template,
        accessLevel: defaults.accessLevel ?? next.accessLevel,
        commandGroups: defaults.commandGroups ?? next.commandGroups,
        web: defaults.web ?? next.web,
      };
    });
  }, [defaults]);

  useEscapeCancels(onCancel);

  const taken = useMemo(() => Object.values(ws.state.members).map((m) => m.handle), [ws.state.members]);
  const shownHandle = values.handle || (values.name.trim() ? makeHandle(values.name, taken) : "");
  const template = caps?.templates.find((t) => t.id === values.template);

  const typeName = (name: string) => {
    setValues((now) => ({ ...now, name, handle: handleTouched ? now.handle : "" }));
    setErrors((now) => ({ ...now, name: undefined, handle: undefined, general: undefined }));
  };
  const typePurpose = (text: string) => {
    const purpose = text.slice(0, 40);
    const suggestion = suggestTemplate(purpose);
    setSuggested(suggestion);
    setValues((now) => {
      const next = { ...now, purpose };
      return suggestion && caps && !templatePicked && !defaults ? applyTemplate(caps, next, suggestion) : next;
    });
  };
  // A purpose typed before the templates came suggests its template once they are here.
  useEffect(() => {
    if (!caps || !suggested || pickedRef.current || defaults) return;
    setValues((now) => (now.template === suggested ? now : applyTemplate(caps, now, suggested)));
  }, [caps, suggested, defaults]);
  const pickTemplate = (id: string) => {
    setTemplatePicked(true);
    setValues((now) => applyTemplate(caps, now, id));
  };
  const pickComputer = (id: string) => {
    const next = id ? ws.state.gateways[id] : undefined;
    setValues((now) => withRuntime({ ...now, gatewayId: next?.id ?? null }, defaultRuntime(next), next));
    setErrors((now) => ({ ...now, computer: undefined }));
  };

  const create = async (to: "page" | "chat") => {
    if (creating) return;
    setCreating(to);
    setErrors({});
    try {
      const member = await ws.api.createAgent(createBody({ values, handleTouched, folder }), appearance);
      ws.upsertMember(member);
      toast(`Created ${member.displayName}`);
      if (to === "chat" && onOpenConversation) {
        const chat = ws.agentChat(member.id) ?? (await ws.api.agentChat(member.id));
        ws.upsertConversation(chat);
        onOpenConversation(chat.id);
      } else {
        onNavigate({ tab: "agents", agentId: member.id, agentTab: "overview" });
      }
    } catch (failure) {
      const found = agentSaveErrors(failure);
      setErrors(found);
      if (found.name || found.handle) setStep("purpose");
      else if (found.computer) setStep("where");
      setCreating(null);
    }
  };

  const next = (event?: FormEvent) => {
    event?.preventDefault();
    if (step === "purpose") {
      if (!values.name.trim()) setErrors((now) => ({ ...now, name: "Give it a name." }));
      else setStep("where");
    } else if (step === "where") {
      if (computers.length > 0 && !values.gatewayId) setErrors((now) => ({ ...now, computer: "Pick the computer it runs on." }));
      else if (values.runtime === "acp" && !values.acp?.command.trim()) {
        setErrors((now) => ({ ...now, general: "Give the command that starts its ACP agent, or pick one its computer found." }));
      } else {
        setErrors((now) => ({ ...now, general: undefined }));
        setStep("review");
      }
    } else if (step === "review") void create("page");
  };
  const back = () => setStep(step === "review" ? "where" : "purpose");

  // The set-up call's controller: it reads and changes the latest form, whatever render it was made in.
  const voice = useVoiceOptional();
  const formRef = useRef<HTMLFormElement>(null);
  const latest = useRef({ values, folder, handleTouched, step, computers, caps });
  latest.current = { values, folder, handleTouched, step, computers, caps };
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const summary = (v: AgentFormValues, chosen: "own" | "choose") =>
    setupFormSummary({
      name: v.name,
      purpose: v.purpose,
      template: v.template,
      computerName: v.gatewayId ? (ws.state.gateways[v.gatewayId]?.name ?? null) : null,
      runtime: v.runtime,
      folder: chosen === "choose" ? v.workdir : null,
      instructions: v.instructions,
    });
  const handleRef = useRef<AgentSetupHandle>({
    fill: (spoken) => {
      const now = latest.current;
      const { patch, problems } = readSetupFill(spoken, now.computers.map((c) => ({ id: c.id, name: c.name })), (now.caps?.templates ?? []).map((t) => t.id));
      let next = { ...now.values };
      if (patch.name !== undefined) next = { ...next, name: patch.name, handle: now.handleTouched ? next.handle : "" };
      if (patch.purpose !== undefined) next.purpose = patch.purpose;
      if (patch.instructions !== undefined) next.instructions = patch.instructions;
      if (patch.template !== undefined) {
        next = applyTemplate(now.caps, next, patch.template);
        setTemplatePicked(true);
      }
      if (patch.gatewayId !== undefined) {
        const gateway = ws.state.gateways[patch.gatewayId];
        next = withRuntime({ ...next, gatewayId: patch.gatewayId }, defaultRuntime(gateway), gateway);
      }
      if (patch.runtime !== undefined) next = withRuntime(next, patch.runtime, next.gatewayId ? ws.state.gateways[next.gatewayId] : undefined);
      let chosen = now.folder;
      if (patch.folder !== undefined) {
        chosen = patch.folder === "" ? "own" : "choose";
        if (patch.folder !== "") next.workdir = patch.folder;
        setFolder(chosen);
      }
      latest.current = { ...now, values: next, folder: chosen };
      setValues(next);
      if (now.step === "computer") setStep("purpose");
      // The form flashes so the person sees what the call filled in.
      const form = formRef.current;
      if (form) {
        form.classList.remove("vc-filled");
        void form.offsetWidth;
        form.classList.add("vc-filled");
      }
      return { form: summary(next, chosen), problems };
    },
    review: () => {
      const now = latest.current;
      const missing: string[] = [];
      if (!now.values.name.trim()) missing.push("name");
      if (now.computers.length > 0 && !now.values.gatewayId) missing.push("computer");
      if (missing.length === 0) setStep("review");
      return { form: summary(now.values, now.folder), ready: missing.length === 0, missing };
    },
  });
  const setupOffered = Boolean(voice?.status?.enabled && voice.status.setupCalls && ws.capabilities.voice);
  const onSetupCall = voice?.view?.purpose === "setup" && voice.view.phase !== "ended" && voice.view.phase !== "failed";

  const name = values.name.trim();
  const runtime = runtimeName(values.runtime, values.acp);
  const codexSignedOut = values.runtime === "codex" && runtimeReport(computer, "codex")?.signedIn === false;
  const ownFolder = `~/.quorvane/agents/${shownHandle || "its-handle"}`;
  const stepAt = NEW_AGENT_STEPS.findIndex((s) => s.id === step);
  const model = values.model ? modelLabel(values.model) : values.runtime === "claude-code" ? modelLabel("") : "default model";

  return (
    <div className="ag-wizard">
      <header className="ag-wizard__head">
        <h2 className="ag-wizard__title">New agent</h2>
        {step !== "computer" ? (
          <ol className="ag-wizard__steps">
            {NEW_AGENT_STEPS.map((s, i) => (
              <li key={s.id} className={`ag-wizard__step${i === stepAt ? " ag-wizard__step--current" : i < stepAt ? " ag-wizard__step--done" : ""}`} aria-current={i === stepAt ? "step" : undefined}>
                <span className="ag-wizard__n">{i < stepAt ? "✓" : i + 1}</span> {s.label}
              </li>
            ))}
          </ol>
        ) : null}
        <IconButton icon="x" label="Close" onClick={onCancel} />
      </header>

      {step === "computer" ? (
        <div className="ag-wizard__intro">
          <img className="ag-face ag-face--big" src={face} alt="" />
          <h3>Agents run on one of your computers</h3>
          <p>Quorvane doesn't host agents. Yours will work in a folder on a computer you connect, with your own login for its runtime.</p>
          <SettingsRowGroup>
            {computersLanded && inShell ? (
              <button type="button" className="sec-row sec-row--link" onClick={() => onNavigate({ tab: "computers" })}>
                <span className="sec-row__main">
                  <span className="sec-row__title">Use this {computerWord}</span>
                  <span className="sec-row__detail">Connect this {computerWord}. You'll confirm on the computer itself.</span>
                </span>
              </button>
            ) : null}
            {computersLanded ? (
              <button type="button" className="sec-row sec-row--link" onClick={() => onNavigate({ tab: "computers", addComputer: true })}>
                <span className="sec-row__main">
                  <span className="sec-row__title">Add a computer</span>
                  <span className="sec-row__detail">A desktop or server that stays on. Pair it with a code.</span>
                </span>
              </button>
            ) : null}
            <button type="button" className="sec-row sec-row--link" onClick={() => setStep("purpose")}>
              <span className="sec-row__main">
                <span className="sec-row__title">Set it up without one for now</span>
                <span className="sec-row__detail">Save who it is and what it's for. It can't run until a computer is connected.</span>
              </span>
            </button>
          </SettingsRowGroup>
        </div>
      ) : (
        <div className="ag-wizard__split">
          <form ref={formRef} className="ag-wizard__form" onSubmit={next} noValidate>
            {errors.general ? <Banner tone="danger">{errors.general}</Banner> : null}
            {step === "purpose" && onSetupCall ? <CallBarSlot compact /> : null}
            {step === "purpose" && setupOffered && !onSetupCall ? (
              <section className="ag-wizard__call" aria-label="Set it up on a call">
                <div>
                  <h4>Set it up on a call</h4>
                  <p>Talk it through: the voice fills in this form as you go, then you check it and create the agent.</p>
                </div>
                <Button variant="secondary" icon="phone" onClick={() => voice?.startSetup(() => (mounted.current ? handleRef.current : null))}>
                  Start a setup call
                </Button>
              </section>
            ) : null}
            {step === "purpose" ? (
              <>
                <h3 className="ag-wizard__q">What is it for?</h3>
                <AgentPicturePicker value={appearance} onChange={setAppearance} canStore={Boolean(ws.state.workspace.capabilities?.files)} />
                <Field label="Name" error={errors.name}>
                  <TextInput value={values.name} placeholder="Builder" autoFocus invalid={Boolean(errors.name)} onChange={(e) => typeName(e.target.value)} />
                </Field>
                {handleOpen ? (
                  <Field label="Handle" hint="How people mention it." error={errors.handle}>
                    <TextInput
                      mono
                      value={values.handle}
                      invalid={Boolean(errors.handle)}
                      onChange={(e) => {
                        set({ handle: typedHandle(e.target.value) });
                        setHandleTouched(true);
                        setErrors((now) => ({ ...now, handle: undefined }));
                      }}
                    />
                  </Field>
                ) : (
                  <p className="ag-wizard__handle">
                    People mention it as <code className="ag-code">@{shownHandle || "…"}</code>{" "}
                    <Button
                      variant="link"
                      onClick={() => {
                        setHandleOpen(true);
                        setHandleTouched(true);
                        set({ handle: shownHandle });
                      }}
                    >
                      Change
                    </Button>
                    {errors.handle ? <span className="qv-field__error">{errors.handle}</span> : null}
                  </p>
                )}
                <Field label="Purpose" hint="One or two words, shown next to it in lists. It also suggests where to start.">
                  <TextInput value={values.purpose} maxLength={40} placeholder="Fix bugs in our API" onChange={(e) => typePurpose(e.target.value)} />
                </Field>
                <RadioRows
                  title="Starts as"
                  sub={defaults && !templatePicked ? `${computer?.name ?? "This computer"}'s defaults for new agents.` : "You can fine-tune what it may do on its page."}
                  name="ag-template"
                  options={templateOptions(caps, !templatePicked && !defaults ? suggested : null)}
                  value={values.template}
                  onChange={pickTemplate}
                />
                <SettingsRowGroup title="Or a premade agent" sub="Made for one job, with what it can do fixed so it can't be loosened.">
                  {premadeAgents.map((entry) => (
                    <button key={entry.id} type="button" className="sec-row sec-row--link ag-premade-row" onClick={() => onPremade(entry)}>
                      <Icon name={entry.icon} size={18} />
                      <span className="sec-row__main">
                        <span className="sec-row__title">{entry.label}</span>
                        <span className="sec-row__detail">{entry.description}</span>
                      </span>
                    </button>
                  ))}
                </SettingsRowGroup>
              </>
            ) : null}
            {step === "where" ? (
              <>
                <h3 className="ag-wizard__q">Where does it run?</h3>
                <Field
                  label="Computer"
                  error={errors.computer}
                  hint={
                    computers.length === 0
                      ? "You have no computers yet: it won't run until it has one."
                      : computer && !computer.online
                        ? `${computer.name} is offline. Requests wait until it's back.`
                        : "Only your own computers are listed."
                  }
                >
                  <Select
                    aria-label="Computer"
                    value={values.gatewayId ?? ""}
                    options={[
                      { value: "", label: computers.length === 0 ? "No computer yet" : "Choose a computer…" },
                      ...computers.map((c) => ({ value: c.id, label: c.online ? c.name : `${c.name} (offline)` })),
                    ]}
                    onChange={(e) => pickComputer(e.target.value)}
                  />
                </Field>
                <Field label="Runs with" hint={codexSignedOut ? `Run codex login on ${computer?.name ?? "that computer"} first.` : undefined}>
                  <Select
                    aria-label="Runs with"
                    value={values.runtime}
                    options={runtimeOptions(computer, values.runtime, acpAllowed).map((o) => ({ value: o.id, label: o.label, disabled: o.disabled }))}
                    onChange={(e) => setValues((now) => withRuntime(now, e.target.value as Runtime, computer))}
                  />
                </Field>
                {values.runtime === "acp" ? (
                  <AcpCommandField computer={computer} value={values.acp} canCustom owner="you" onChange={(acp) => setValues((now) => withAcp(now, acp))} />
                ) : null}
                <Field label="Model">
                  <Select
                    aria-label="Model"
                    value={values.model}
                    options={modelOptions(values.runtime, computer, values.model, values.acp).map((o) => ({ value: o.id, label: o.label }))}
                    onChange={(e) => set({ model: e.target.value })}
                  />
                </Field>
                <RadioRows
                  title="Folder"
                  name="ag-folder"
                  value={folder}
                  onChange={setFolder}
                  options={[
                    { id: "own", label: "Its own folder", detail: <code className="ag-code">{ownFolder}</code> },
                    { id: "choose", label: "A folder you choose", detail: "Say, the repository it should work in." },
                  ]}
                />
                {folder === "choose" ? <AgentFolderField value={values.workdir} onChange={(workdir) => set({ workdir })} computer={computer} placeholder="~/code/api" /> : null}
              </>
            ) : null}
            {step === "review" ? (
              <>
                <h3 className="ag-wizard__q">Ready to create {name || "it"}?</h3>
                <SettingsRowGroup>
                  <ReviewRow label="Who" value={`${name} · @${shownHandle}${values.purpose.trim() ? ` · ${values.purpose.trim()}` : ""}`} onChange={() => setStep("purpose")} />
                  <ReviewRow
                    label="Runs on"
                    value={computer ? `${computer.name} · ${runtime} · ${model}` : "No computer yet"}
                    detail={folder === "choose" && values.workdir.trim() ? values.workdir.trim() : ownFolder}
                    onChange={() => setStep("where")}
                  />
                  <ReviewRow
                    label="Can do"
                    value={caps ? describeAbilities(caps, name || "It", values, values.permissionMode) : "Loading…"}
                    detail={template?.label}
                    onChange={() => setStep("purpose")}
                  />
                  {values.instructions ? (
                    <ReviewRow
                      label="Instructions"
                      value={values.instructions.length > 220 ? `${values.instructions.slice(0, 219)}…` : values.instructions}
                      detail={onSetupCall ? "Written on your setup call. You can change them on its page." : undefined}
                      onChange={() => setStep("purpose")}
                    />
                  ) : null}
                  {computer && values.runtime !== "acp" ? (
                    <ReviewRow
                      label={`From ${computer.name}`}
                      value={inheritSummary(values.inherit, values.runtime, "your")}
                      detail={defaults ? `${computer.name}'s defaults for new agents.` : undefined}
                      onChange={() => setStep("where")}
                    />
                  ) : null}
                </SettingsRowGroup>
                <p className="ag-hint">Instructions, suggested questions, sharing and the rest are on its page once it exists.</p>
              </>
            ) : null}
            <footer className="ag-wizard__foot">
              {step !== "purpose" ? (
                <Button variant="ghost" disabled={Boolean(creating)} onClick={back}>
                  Back
                </Button>
              ) : null}
              <span className="ag-wizard__grow" />
              {step === "review" ? (
                <>
                  {onOpenConversation ? (
                    <Button variant="secondary" disabled={Boolean(creating)} onClick={() => void create("chat")}>
                      {creating === "chat" ? "Creating…" : "Create and open a private chat"}
                    </Button>
                  ) : null}
                  <Button type="submit" disabled={Boolean(creating)}>
                    {creating === "page" ? "Creating…" : "Create agent"}
                  </Button>
                </>
              ) : (
                <Button type="submit" disabled={step === "purpose" && !values.name.trim()}>
                  Next
                </Button>
              )}
            </footer>
          </form>
          <aside className="ag-preview" aria-label="Who it is">
            <p className="ag-preview__title">Who it is</p>
            <img className="ag-face" src={face} alt="" />
            <p className="ag-preview__name">
              {name || "New agent"} <span className="qv-badge qv-badge--agent">Agent</span>
            </p>
            <p className="ag-preview__handle">@{shownHandle || "handle"}</p>
            <p className="ag-preview__purpose">{values.purpose.trim() || "Say what it's for, so people know when to mention it."}</p>
            <p className="ag-preview__chips">
              {template ? <span className="st-chip">{template.label}</span> : null}
              <span className="st-chip">{computer?.name ?? "No computer yet"}</span>
            </p>
            <p className="ag-hint">In rooms it appears with a square portrait and an Agent label, and answers when someone mentions @{shownHandle || "handle"}.</p>
          </aside>
        </div>
      )}
    </div>
  );
}

