import { lazy, Suspense, useMemo } from "react";
import type { Member } from "../api/types";
import { hasFeature } from "../api/features";
import type { SettingsTarget } from "../workspace/navigation";
import { computerWord, inShell } from "../lib/shell";
import { SectionLayout } from "../settings/blocks";
import { hasBody } from "../workspace/builtSections";
import type { SectionProps } from "../settings/sectionProps";
import { useRememberedSection } from "../settings/sections";
import { Button, Steps, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { AbilitiesSection } from "./AbilitiesSection";
import { AgentOverviewTab } from "./AgentOverviewTab";
import { AgentSwitcher } from "./AgentSwitcher";
import { FirstAgentPreview } from "./FirstAgentPreview";
import { useAgentForm } from "./agentForm";
import { failureText } from "./hooks";
import { NewAgentWizard } from "./NewAgentWizard";
import { agentReadiness, agentStatusLine, inheritsLabel, requestHistoryImport, tabMeta, visibleTabs, type AgentTabId } from "./pageRules";
import { RunsOnSection } from "./RunsOnSection";
import { agentsListedFor, canManageAgentConfig, canUseAgent } from "../workspace/agentRules";
import { InheritsSection } from "./InheritsSection";
import { SharingSection } from "./SharingSection";
import { OwnershipSection } from "./OwnershipSection";
import { VersionsSection } from "./VersionsSection";
import { AgentDirectory } from "./AgentDirectory";
import { ToolsSection } from "./ToolsSection";
import { AgentMemoryTab } from "../memory/lazy";
import { useAgentMemory } from "../memory/useAgentMemory";
import { AgentActivityTab } from "./runs/AgentActivity";
import { GrantsSection } from "./runs/GrantsSection";
import { StandInPage, StatusReporterPage } from "./premade/lazy";
import "./agents.css";

const AgentVoiceSettings = lazy(() => import("../voice/VoiceSettings").then((m) => ({ default: m.AgentVoiceSettings })));
const AgentUsageSection = lazy(() => import("../usage/UsageReport").then((m) => ({ default: m.AgentUsageSection })));

/* The settings tab "agents": the new-agent wizard, the first-agent guide, or one agent's page. */

export function AgentsPage({ target, onNavigate, onOpenConversation }: SectionProps) {
  const ws = useWorkspace();
  const agents = useMemo(() => agentsListedFor(ws.agents, ws.me.id), [ws.agents, ws.me.id]);
  if (target.agentId === "new") {
    return (
      <NewAgentWizard
        key={target.premade ?? ""}
        initialPremade={target.premade ?? null}
        onNavigate={onNavigate}
        onCancel={() => onNavigate({ tab: "agents" })}
        onOpenConversation={onOpenConversation}
      />
    );
  }
  if (target.agentId === "directory" && hasFeature(ws.state.workspace, "agent-configs")) return <AgentDirectory onNavigate={onNavigate} />;
  if (agents.length === 0) return <FirstAgentGuide onNavigate={onNavigate} />;
  const agent = agents.find((a) => a.id === target.agentId) ?? agents[0]!;
  const job = agent.agent?.job;
  if (job === "status_reporter" || job === "stand_in") {
    const Page = job === "status_reporter" ? StatusReporterPage : StandInPage;
    return (
      <Suspense fallback={null}>
        <Page key={agent.id} agent={agent} agents={agents} requested={target.agentTab} onNavigate={onNavigate} onOpenConversation={onOpenConversation} />
      </Suspense>
    );
  }
  return (
    <AgentPage
      key={agent.id}
      agent={agent}
      agents={agents}
      requestedTab={target.agentTab}
      onNavigate={onNavigate}
      onOpenConversation={onOpenConversation}
    />
  );
}

function AgentPage({
  agent,
  agents,
  requestedTab,
  onNavigate,
  onOpenConversation,
}: {
  agent: Member;
  agents: readonly Member[];
  requestedTab?: string;
  onNavigate: (target: SettingsTarget) => void;
  onOpenConversation: (id: string) => void;
}) {
  const ws = useWorkspace();
  const toast = useToast();
  const form = useAgentForm(agent);
  const features = ws.state.workspace.capabilities?.features ?? [];
  const tabs = visibleTabs(agent, { me: ws.me, features, voice: Boolean(ws.capabilities.voice) });
  const [active, choose] = useRememberedSection(
    "agent",
    tabs.map((t) => t.id),
    requestedTab,
  );
  const computer = ws.agentGateway(agent.id);
  const readiness = agentReadiness(computer, ws.agentRunning(agent.id));
  const canEdit = canManageAgentConfig(agent, ws.me);
  const mine = agent.agent?.ownerMemberId === ws.me.id;
  const owner = ws.member(agent.agent?.ownerMemberId);

  const openChat = async () => {
    try {
      const chat = ws.agentChat(agent.id) ?? (await ws.api.agentChat(agent.id));
      ws.upsertConversation(chat);
      onOpenConversation(chat.id);
      return chat.id as string;
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
      return null;
    }
  };
  const mayChat = canUseAgent(agent, ws.me.id);
  const historyImport =
    mine && !agent.agent?.job && hasFeature(ws.state.workspace, "history-import")
      ? () => {
          void openChat().then((id) => {
            if (id) requestHistoryImport(id);
          });
        }
      : undefined;

  const memory = useAgentMemory(agent.id);
  const counts = { memories: memory.liveCount, runsThisWeek: typeof memory.stats?.runsThisWeek === "number" ? memory.stats.runsThisWeek : null };
  const sections = tabs.map((tab) => {
    const meta = tabMeta(tab, agent, form.dirty, readiness, counts);
    return {
      id: tab.id,
      label: tab.id === "inherits" ? inheritsLabel(computer) : tab.label,
      icon: tab.icon,
      meta: meta?.text ?? null,
      tone: meta?.tone,
    };
  });
  const go = (id: string) => {
    choose(id);
    onNavigate({ tab: "agents", agentId: agent.id, agentTab: id });
  };

  let body = null;
  switch (active as AgentTabId) {
    case "overview":
      body = (
        <AgentOverviewTab
          agent={agent}
          form={form}
          canEdit={canEdit}
          statusLine={agentStatusLine(agent, ws.me, readiness, owner)}
          onNavigate={onNavigate}
          onOpenChat={mayChat ? () => void openChat() : undefined}
          onImportHistory={historyImport}
        />
      );
      break;
    case "runs-on":
      body = <RunsOnSection agent={agent} form={form} canEdit={canEdit} onNavigate={onNavigate} />;
      break;
    case "abilities":
      body = <AbilitiesSection agent={agent} form={form} canEdit={canEdit} />;
      break;
    case "tools":
      body = <ToolsSection agent={agent} canEdit={canEdit} onNavigate={onNavigate} />;
      break;
    case "inherits":
      body = <InheritsSection agent={agent} draft={form} />;
      break;
    case "sharing":
      body = <SharingSection agent={agent} />;
      break;
    case "activity":
      body = <AgentActivityTab agent={agent} />;
      break;
    case "memory":
      body = (
        <>
          <Suspense fallback={null}>
            <AgentMemoryTab agent={agent} canEdit={canEdit} memory={memory} onOpenConversation={onOpenConversation} />
          </Suspense>
          <GrantsSection agent={agent} canEdit={agent.agent?.ownerMemberId === ws.me.id} />
        </>
      );
      break;
    case "ownership":
      body = <OwnershipSection agent={agent} />;
      break;
    case "versions":
      body = <VersionsSection agent={agent} canEdit={canEdit} />;
      break;
    case "calls":
      body = (
        <Suspense fallback={null}>
          <AgentVoiceSettings agent={agent} canEdit={canEdit} />
        </Suspense>
      );
      break;
    case "usage":
      body = (
        <Suspense fallback={null}>
          <AgentUsageSection agent={agent} onOpenConversation={onOpenConversation} />
        </Suspense>
      );
      break;
  }

  return (
    <SectionLayout
      sections={sections}
      active={active}
      onSelect={go}
      label={`${agent.displayName} settings`}
      header={
        <AgentSwitcher
          agent={agent}
          agents={agents}
          onPick={(id) => onNavigate({ tab: "agents", agentId: id, agentTab: active })}
          onNew={() => onNavigate({ tab: "agents", agentId: "new" })}
          onNewPremade={(premade) => onNavigate({ tab: "agents", agentId: "new", premade })}
          onDirectory={hasFeature(ws.state.workspace, "agent-configs") ? () => onNavigate({ tab: "agents", agentId: "directory" }) : undefined}
        />
      }
    >
      {body}
    </SectionLayout>
  );
}

function FirstAgentGuide({ onNavigate }: { onNavigate: (target: SettingsTarget) => void }) {
  const ws = useWorkspace();
  const hasComputer = Object.values(ws.state.gateways).some((g) => g.ownerMemberId === ws.me.id);
  const computersLanded = hasBody("computers");
  return (
    <div className="ag-guide">
      <h2 className="sec-head__title">No agents yet.</h2>
      <p>Agents are teammates that work on someone's computer, with that person's Claude Code or Codex. Your first one takes about two minutes.</p>
      <Steps
        steps={[
          {
            title: "Connect a computer",
            detail: inShell
              ? `This ${computerWord} with one click, or another computer or a server with two commands.`
              : "A computer you own that stays on. You'll run two commands in its terminal.",
            state: hasComputer ? "done" : "current",
            action:
              !hasComputer && computersLanded ? (
                <Button variant="secondary" onClick={() => onNavigate(inShell ? { tab: "computers" } : { tab: "computers", addComputer: true })}>
                  Add a computer
                </Button>
              ) : undefined,
          },
          {
            title: "Create the agent",
            detail: "Name it, point it at a folder, and choose what it may do there.",
            state: hasComputer ? "current" : "locked",
            action: (
              <Button onClick={() => onNavigate({ tab: "agents", agentId: "new" })} disabled={!hasComputer && computersLanded}>
                New agent
              </Button>
            ),
          },
          { title: "Mention it in a room", detail: "Type @ in any room and pick it. It answers in the thread.", state: "locked" },
        ]}
      />
      <FirstAgentPreview />
    </div>
  );
}
