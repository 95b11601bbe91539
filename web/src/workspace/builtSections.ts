/**
 * Which settings sections have a built body: whether a settings target (`navigation.ts`) can be
 * opened. Areas ask here, so they need not load the settings' table of bodies
 * (`settings/bodies.ts`), which names every area's section.
 *
 * A key that isn't listed is not offered: no navigation entry, no search match, and a target naming
 * it falls back as for a missing feature. An area that builds a body adds its key here and its
 * loader in `settings/bodies.ts`; the compiler holds the two lists to each other.
 */
const BUILT_SECTIONS = [
  // Your account
  "profile",
  "account:you",
  "account:notifications",
  "account:appearance",
  "account:messages",
  "account:accessibility",
  "account:ai",
  "account:device",
  "account:usage",
  // Workspace
  "agents",
  "computers",
  "workspace:overview",
  "workspace:members",
  "workspace:invitations",
  "workspace:audit",
  "workspace:storage",
  "workspace:email",
  "workspace:transcription",
  "workspace:memory",
  "workspace:voice",
  "workspace:huddles",
  "workspace:emoji",
  "workspace:skills",
  "workspace:commands",
  "workspace:api",
  "workspace:connections",
  "workspace:bots",
  "workspace:knowledge",
  "workspace:usage",
  "workspace:links",
] as const;

export type BuiltSection = (typeof BUILT_SECTIONS)[number];

const built: ReadonlySet<string> = new Set(BUILT_SECTIONS);

export function hasBody(key: string): boolean {
  return built.has(key);
}
