import { useState } from "react";
import type { Gateway } from "../api/types";
import { ConfirmButton, Button, Spinner, useToast } from "../ui";
import { DEFAULT_WSL_DEPS, type WslComputerRecord, type WslDeps } from "./wslComputers";
import { parseWslLine, RELEASE_BASE, wslErrorText, wslRestartScript, wslUpdateScript } from "./wslScripts";

/** The distro a computer runs in: what its gateway reports, else this device's record. */
function distroOf(gateway: Gateway, record: WslComputerRecord | null | undefined): string | null {
  const inWsl = gateway.info?.inWsl;
  const reported = inWsl && typeof inWsl === "object" && typeof inWsl.distro === "string" && inWsl.distro ? inWsl.distro : null;
  return reported ?? record?.distro ?? null;
}

export function WslComputerDetails({ gateway, record }: { gateway: Gateway; record?: WslComputerRecord | null }) {
  const distro = distroOf(gateway, record);
  if (!distro) return null;
  return (
    <>
      <dt>Kind</dt>
      <dd>WSL · {distro}</dd>
      {record ? (
        <>
          <dt>Kept running by</dt>
          <dd>{record.keepAlive === "systemd" ? "systemd" : "Windows task"}</dd>
        </>
      ) : null}
    </>
  );
}

export function WslGatewayActions({ gateway, record, deps = DEFAULT_WSL_DEPS }: { gateway: Gateway; record: WslComputerRecord; deps?: WslDeps }) {
  const toast = useToast();
  const [running, setRunning] = useState<null | "restart" | "update">(null);
  const d = record.distro;
  const run = async (kind: "restart" | "update") => {
    setRunning(kind);
    let code: string | null = null;
    let lastLog: string | null = null;
    try {
      const script = kind === "restart" ? wslRestartScript(record.keepAlive) : wslUpdateScript({ keepAlive: record.keepAlive, releases: RELEASE_BASE });
      const exit = await deps.runScript(d, script, (raw) => {
        const line = parseWslLine(raw);
        if (line.kind === "error") code = line.code;
        else if (line.kind === "log" && line.text.trim()) lastLog = line.text;
      });
      if (code !== null) toast(wslErrorText(code, d), { tone: "danger" });
      else if (exit !== 0) toast(lastLog ?? `Something went wrong in ${d}.`, { tone: "danger" });
      else toast(kind === "restart" ? `Restarted the gateway on ${gateway.name}` : `Updated the gateway on ${gateway.name}`);
    } catch (cause) {
      toast(cause instanceof Error ? cause.message : String(cause), { tone: "danger" });
    } finally {
      setRunning(null);
    }
  };
  return (
    <div className="qv-pc__actions">
      <Button size="sm" variant="secondary" disabled={running !== null} onClick={() => void run("restart")}>
        {running === "restart" ? (
          <>
            <Spinner /> Restarting…
          </>
        ) : (
          "Restart"
        )}
      </Button>
      <ConfirmButton disabled={running !== null} confirmLabel={`Reinstall the gateway in ${d}`} onConfirm={() => void run("update")}>
        {running === "update" ? "Updating…" : "Update the gateway"}
      </ConfirmButton>
    </div>
  );
}
