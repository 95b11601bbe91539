import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ApiClient } from "../api/client";
import type { Gateway } from "../api/types";
import { ToastProvider } from "../ui/toast";
import { ComputerStep } from "./ComputerStep";
import type { OnboardingDraft } from "./model";

const gateway = (online: boolean): Gateway => ({ id: "g1", name: "Ana's computer", kind: "computer", online, info: { hostname: "box", claudeCodeVersion: "2.1.0" } }) as Gateway;

function Harness({ api, next }: { api: Partial<ApiClient>; next: () => void }) {
  const [draft, setDraft] = useState({ computerName: "Ana's computer", computer: null, connected: null, joined: { workspaceId: "w1" } } as unknown as OnboardingDraft);
  return (
    <ComputerStep
      draft={draft}
      set={(patch) => setDraft((now) => ({ ...now, ...patch }))}
      next={next}
      left={null}
      account={{ server: "https://q.example", token: "t" }}
      session={null as never}
      wsApi={api as ApiClient}
      toast={(() => {}) as never}
      finish={() => {}}
    />
  );
}

afterEach(() => vi.useRealTimers());

describe("the computer step in a browser", () => {
  it("gives the commands with the token marked, then waits for the computer to come online", async () => {
    vi.useFakeTimers();
    let online = false;
    const api = {
      addGateway: vi.fn(async () => ({ gateway: gateway(false), token: "tok-123", commands: ["npx quorvane-gateway --token tok-123"] })),
      gateways: vi.fn(async () => [gateway(online)]),
    };
    const next = vi.fn();
    render(
      <ToastProvider>
        <Harness api={api as never} next={next} />
      </ToastProvider>,
    );

    expect(screen.getByText("Connect the computer your agents will run on.")).toBeInTheDocument();
    expect(screen.getByText("Node 22+")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Use this/ })).toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Get the commands" }));
    });
    expect(api.addGateway).toHaveBeenCalledWith("Ana's computer", "computer");
    expect(document.querySelector(".qv-codeblock__secret")?.textContent).toBe("tok-123");
    expect(screen.getByRole("status")).toHaveTextContent("Waiting for Ana's computer… leave this open while you run the commands.");
    expect(screen.getByLabelText("Name it")).toBeDisabled();
    expect(screen.getByRole("button", { name: "I'll do this later" })).toBeInTheDocument();

    // It asks at once and every two seconds; the first answer still has it offline.
    expect(api.gateways).toHaveBeenCalledTimes(1);
    online = true;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(api.gateways).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("status")).toHaveTextContent("Ana's computer is connected. box · Claude Code 2.1.0");
    expect(screen.queryByRole("button", { name: "I'll do this later" })).toBeNull();

    // Once connected it stops asking.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(6000);
    });
    expect(api.gateways).toHaveBeenCalledTimes(2);
  });

  it("keeps the name and says why when the server refuses", async () => {
    const api = { addGateway: vi.fn(async () => Promise.reject(new Error("Only members can add computers."))), gateways: vi.fn() };
    render(
      <ToastProvider>
        <Harness api={api as never} next={() => {}} />
      </ToastProvider>,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Get the commands" }));
    });
    expect(screen.getByRole("alert")).toHaveTextContent("Only members can add computers.");
    expect(screen.getByLabelText("Name it")).toHaveValue("Ana's computer");
    expect(screen.getByLabelText("Name it")).not.toBeDisabled();
    expect(screen.getByRole("button", { name: "Get the commands" })).toBeEnabled();
    expect(document.querySelector(".qv-codeblock")).toBeNull();
    expect(api.gateways).not.toHaveBeenCalled();
  });
});
