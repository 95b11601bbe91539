/* A member's local time and the time zone choices of the profile form. */

/** This computer's zone name, or "" when the platform doesn't say. */
export function computerZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone ?? "";
  } catch {
    return "";
  }
}

/** Minutes the zone is ahead of UTC at `now`; null for a zone the platform doesn't know. */
function zoneOffsetMinutes(zone: string, now: number): number | null {
  try {
    const parts = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
    }).formatToParts(new Date(now));
    const value = (type: string) => Number(parts.find((part) => part.type === type)?.value ?? 0);
    const asUtc = Date.UTC(value("year"), value("month") - 1, value("day"), value("hour") % 24, value("minute"));
    const minuteStart = Math.floor(now / 60_000) * 60_000;
    return Math.round((asUtc - minuteStart) / 60_000);
  } catch {
    return null;
  }
}

function hoursText(hours: number): string {
  if (Number.isInteger(hours)) return hours === 1 ? "1 hour" : `${hours} hours`;
  return `${hours.toFixed(1)} hours`;
}

/** "3:05 PM local · 5.5 hours ahead of you"; null for an empty or unknown zone. */
export function localTimeText(zone: string | null | undefined, now: number = Date.now(), locale?: string): string | null {
  if (!zone) return null;
  let time: string;
  try {
    time = new Intl.DateTimeFormat(locale, { timeZone: zone, hour: "numeric", minute: "2-digit" }).format(new Date(now));
  } catch {
    return null;
  }
  const theirs = zoneOffsetMinutes(zone, now);
  const mine = -new Date(now).getTimezoneOffset();
  if (theirs === null || theirs === mine) return `${time} local · same time as you`;
  const difference = Math.abs(theirs - mine) / 60;
  return `${time} local · ${hoursText(difference)} ${theirs > mine ? "ahead of" : "behind"} you`;
}

function shortZoneName(zone: string, now: number): string | null {
  try {
    const parts = new Intl.DateTimeFormat("en-US", { timeZone: zone, timeZoneName: "short" }).formatToParts(new Date(now));
    return parts.find((part) => part.type === "timeZoneName")?.value ?? null;
  } catch {
    return null;
  }
}

/** "Kolkata · GMT+5:30": the zone's last part, and the platform's short name when it says more. */
export function zoneLabel(zone: string, now: number = Date.now()): string {
  const place = (zone.split("/").pop() ?? zone).replace(/_/g, " ");
  const short = shortZoneName(zone, now);
  return short && short !== place ? `${place} · ${short}` : place;
}

/** The zone's offset as the form shows it: "UTC+5:30", "UTC−3", "UTC±0". */
function offsetLabel(zone: string, now: number = Date.now()): string | null {
  let name: string | undefined;
  try {
    name = new Intl.DateTimeFormat("en-US", { timeZone: zone, timeZoneName: "shortOffset" })
      .formatToParts(new Date(now))
      .find((part) => part.type === "timeZoneName")?.value;
  } catch {
    return null;
  }
  if (!name) return null;
  const written = name.replace(/^GMT/, "UTC").replace("-", "−");
  // Engines write a zero offset as "GMT" or "GMT+0".
  return /^UTC([+−]0(:00)?)?$/.test(written) ? "UTC±0" : written;
}

function supportedZones(): string[] {
  const intl = Intl as unknown as { supportedValuesOf?: (key: string) => string[] };
  try {
    return intl.supportedValuesOf?.("timeZone") ?? [];
  } catch {
    return [];
  }
}

export interface ZoneOption {
  value: string;
  label: string;
}

/** "Not set", then every zone (the current one and this computer's among them), sorted and labelled. */
export function zoneOptions(current: string, now: number = Date.now(), all: readonly string[] = supportedZones()): ZoneOption[] {
  const here = computerZone();
  const zones = [...new Set([current, here, ...all, "UTC"].filter(Boolean))].sort();
  const options = zones.map((zone) => {
    const offset = offsetLabel(zone, now);
    const name = zone.replace(/_/g, " ");
    const label = offset ? `${name} (${offset})` : name;
    return { value: zone, label: zone === here ? `${label} · this computer` : label };
  });
  return [{ value: "", label: "Not set" }, ...options];
}
