import type { ReactNode } from "react";
import type { Gateway, IssuedGateway } from "../api/types";
import { hasBody } from "../workspace/builtSections";
import { Icon } from "../ui";

/* Pieces the add-a-computer flows share. */

export type PageMode = null | { kind: "add"; server: boolean } | { kind: "issued"; issued: IssuedGateway } | { kind: "wsl" };

export type StepLook = "on" | "done" | "wait";

export function FlowStep({ n, look, title, children }: { n: number; look: StepLook; title: ReactNode; children?: ReactNode }) {
  return (
    <div className={`st-cstep st-cstep--${look}`}>
      <div className="st-cstep__head">
        <span className="qv-step__n" aria-hidden="true">
          {look === "done" ? "✓" : n}
        </span>
        <h3>{title}</h3>
      </div>
      {children ? <div className="st-cstep__body">{children}</div> : null}
    </div>
  );
}

/** A server for server or always-on computers, else a laptop. */
function computerIcon(gateway: Pick<Gateway, "kind" | "alwaysOn">): "server" | "laptop" {
  return gateway.kind === "server" || gateway.alwaysOn ? "server" : "laptop";
}

export function ComputerIcon({ gateway, size = 18 }: { gateway: Pick<Gateway, "kind" | "alwaysOn">; size?: number }) {
  return <Icon name={computerIcon(gateway)} size={size} />;
}

/** "Create an agent on it" is offered only once the agents page is in the interface. */
export const canCreateAgent = (): boolean => hasBody("agents");
