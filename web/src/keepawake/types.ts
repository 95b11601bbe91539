/** Keep-awake records as the host answers them. */

interface Once {
  /** End in epoch milliseconds; null keeps it awake until turned off. */
  until: number | null;
}

export interface Schedule {
  id: string;
  name: string;
  /** 0 = Monday … 6 = Sunday. */
  days: number[];
  start: string;
  end: string;
  enabled: boolean;
}

export interface Settings {
  once: Once | null;
  schedules: Schedule[];
  whileAgents: boolean;
  onlyOnPower: boolean;
  keepDisplay: boolean;
}

type KeepAwakeReason =
  | { kind: "once"; until: number | null }
  | { kind: "schedule"; id: string; name: string; end: string }
  | { kind: "agents"; working: number };

export interface KeepAwakeState {
  settings: Settings;
  active: boolean;
  reason: KeepAwakeReason | null;
  heldBackByBattery: boolean;
  onBattery: boolean | null;
  workingHere: number;
  error: string | null;
  platform: string;
}

export type ComputerWord = "Mac" | "PC" | "computer";
