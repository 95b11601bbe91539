import { useState } from "react";
import type { PermissionRequest } from "../../api/types";
import { errorText } from "../../api/errors";
import { firstName } from "../../lib/format";
import { Button, Icon, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { PERMISSION_INPUT_CHARS, permissionCountdownText } from "./runWords";
import { useSecondTick } from "./useSecondTick";
import "./runs.css";

type Decision = "deny" | "allow" | "allow_run" | "allow_always";

/** The tool's input as text: a command or a path as it is, anything else as JSON. */
function permissionInputText(input: unknown): string {
  if (typeof input === "string") return input;
  if (input && typeof input === "object") {
    const fields = input as Record<string, unknown>;
    const keys = Object.keys(fields);
    if (keys.length === 1 && typeof fields[keys[0]!] === "string") return fields[keys[0]!] as string;
    return JSON.stringify(input, null, 2);
  }
  return input === undefined || input === null ? "" : String(input);
}

function successText(decision: Decision, agentName: string, rule: string): string {
  if (decision === "deny") return "Denied";
  if (decision === "allow") return "Allowed";
  if (decision === "allow_run") return "Allowed for the rest of this run";
  return `${agentName} may now always ${rule}`;
}

/** One step a running agent asks me to allow. */
export function PermissionRequestCard({ request, agentName }: { request: PermissionRequest; agentName: string }) {
  const { api } = useWorkspace();
  const toast = useToast();
  const [sending, setSending] = useState<Decision | null>(null);
  const [all, setAll] = useState(false);
  useSecondTick(true);
  const input = permissionInputText(request.input);
  const long = input.length > PERMISSION_INPUT_CHARS;
  const shown = long && !all ? `${input.slice(0, PERMISSION_INPUT_CHARS)}…` : input;
  const rule = request.suggestedRule ?? "";

  const decide = async (decision: Decision) => {
    if (sending) return;
    setSending(decision);
    try {
      await api.decidePermission(request.id, decision);
      toast(successText(decision, agentName, rule));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(null);
    }
  };

  return (
    <div className="qv-perm" role="group" aria-label={`${agentName} asks to: ${request.summary}`}>
      <div className="qv-perm__head">
        <Icon name="shield-alert" size={15} />
        <span className="qv-perm__ask">
          {agentName} asks to: <code>{request.summary}</code>
        </span>
        <span className="qv-perm__countdown" title="Nobody answering denies it">
          denied in {permissionCountdownText(request.expiresAt)}
        </span>
      </div>
      {input ? <pre className={`qv-perm__input${all && long ? " qv-perm__input--all" : ""}`}>{shown}</pre> : null}
      <div className="qv-perm__meta">
        <span>{request.tool}</span>
        {request.cwd ? <span>in {request.cwd}</span> : null}
        {request.where ? <span>{request.where}</span> : null}
        {long ? (
          <button type="button" className="qv-perm__more" onClick={() => setAll((v) => !v)}>
            {all ? "Show less" : "Show all"}
          </button>
        ) : null}
      </div>
      <div className="qv-perm__actions">
        <Button size="sm" variant="ghost" icon="x" disabled={sending !== null} onClick={() => void decide("deny")}>
          Deny
        </Button>
        {rule ? (
          <Button size="sm" variant="secondary" disabled={sending !== null} onClick={() => void decide("allow_always")}>
            Always allow <code>{rule}</code>
          </Button>
        ) : null}
        <Button size="sm" variant="secondary" disabled={sending !== null} onClick={() => void decide("allow_run")}>
          Allow for this run
        </Button>
        <Button size="sm" variant="agent" icon="check" disabled={sending !== null} onClick={() => void decide("allow")}>
          {sending === "allow" ? "Allowing…" : "Allow"}
        </Button>
      </div>
    </div>
  );
}

export interface PendingPermission {
  id: string;
  deciderIds?: string[];
  summary: string;
  expiresAt?: string;
}

/** A step somebody else decides: who it waits for, and when nobody answering denies it. */
export function PermissionWaitCard({ pending, agentName }: { pending: PendingPermission; agentName: string }) {
  const ws = useWorkspace();
  useSecondTick(true);
  const decider = firstName(ws.displayName(pending.deciderIds?.[0]));
  return (
    <div className="qv-perm qv-perm--waiting" role="status">
      <Icon name="hand" size={15} />
      <span className="qv-perm__ask">
        {agentName} is waiting for {decider} to allow: <code>{pending.summary}</code>
      </span>
      <span className="qv-perm__countdown" title="Nobody answering denies it">
        denied in {permissionCountdownText(pending.expiresAt)}
      </span>
    </div>
  );
}
