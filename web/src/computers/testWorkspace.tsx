import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { vi } from "vitest";
import type { Gateway, Member, Run } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";

/* A small workspace value for the computers views: the store's parts they read and a fake client. */

const SERVER = "https://harbor.example";
export const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen", role: "member" };
export const THEO: Member = { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park", role: "owner" };

function fakeComputerApi() {
  return {
    workspaceId: "w1",
    addGateway: vi.fn(),
    newGatewayToken: vi.fn(),
    removeGateway: vi.fn(async () => null),
    renameGateway: vi.fn(async () => null),
    setGatewayAlwaysOn: vi.fn(async () => null),
  };
}

export interface Fixture {
  me?: Member;
  members?: Member[];
  gateways?: Gateway[];
  runs?: Run[];
  features?: string[];
  serverVersion?: string;
  api?: ReturnType<typeof fakeComputerApi>;
}

function workspaceValue({ me = MAYA, members = [MAYA, THEO], gateways = [], runs = [], features = [], serverVersion = "0.9.4", api = fakeComputerApi() }: Fixture) {
  const byId = Object.fromEntries(members.map((m) => [m.id, m]));
  const value = {
    api,
    account: { server: SERVER, token: "t", userId: "u", name: me.displayName, email: "" },
    user: { id: "u", name: me.displayName, email: "" },
    me,
    state: {
      workspace: { id: "w1", name: "Harbor Lab", serverVersion, capabilities: { features } },
      members: byId,
      gateways: Object.fromEntries(gateways.map((g) => [g.id, g])),
      runs: Object.fromEntries(runs.map((r) => [r.id, r])),
    },
    capabilities: { features },
    member: (id: string | null | undefined) => (id ? byId[id] : undefined),
    agentRunning: () => false,
  };
  return value as unknown as WorkspaceValue & { api: ReturnType<typeof fakeComputerApi> };
}

export function renderInWorkspace(ui: ReactNode, fixture: Fixture = {}) {
  const value = workspaceValue(fixture);
  const view = render(
    <ToastProvider>
      <WorkspaceContext.Provider value={value}>{ui}</WorkspaceContext.Provider>
    </ToastProvider>,
  );
  const rerender = (next: ReactNode, changes: Fixture = {}) => {
    const updated = workspaceValue({ ...fixture, api: value.api, ...changes });
    view.rerender(
      <ToastProvider>
        <WorkspaceContext.Provider value={updated}>{next}</WorkspaceContext.Provider>
      </ToastProvider>,
    );
  };
  return { ...view, value, api: value.api, rerenderWith: rerender };
}
