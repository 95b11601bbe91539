/*
 * What a set-up call may fill into the new-agent form: the call's values read into a patch and the
 * problems to tell the caller, the computer a spoken name means, and the form as one line of text.
 */

const SETUP_INSTRUCTIONS_MAX = 4000;

export interface SetupComputer {
  id: string;
  name: string;
}

export interface SetupPatch {
  name?: string;
  purpose?: string;
  instructions?: string;
  template?: string;
  gatewayId?: string;
  runtime?: "claude-code" | "codex";
  folder?: string;
}

const trimmed = (value: unknown): string | undefined => (typeof value === "string" ? value.trim() : undefined);

/** The computer a spoken name means: exact, then contained, then without its owner's "'s". */
export function matchComputerName<T extends SetupComputer>(spoken: string, computers: readonly T[]): T | undefined {
  const wanted = spoken.toLowerCase().trim().replace(/^(the|my) /, "").trim();
  if (!wanted) return undefined;
  const lower = (c: T) => c.name.toLowerCase();
  return (
    computers.find((c) => lower(c) === wanted) ??
    computers.find((c) => lower(c).includes(wanted)) ??
    computers.find((c) => {
      const name = lower(c);
      const cut = name.lastIndexOf("'s ");
      const bare = cut >= 0 ? name.slice(cut + 3) : name;
      return bare !== "" && wanted.includes(bare);
    })
  );
}

const FOLDER = /^(~|\/|[A-Za-z]:[\\/])/;

/** The call's values as a patch of the form, and the problems to say back. */
export function readSetupFill(
  values: Record<string, unknown>,
  computers: readonly SetupComputer[],
  templateIds: readonly string[],
): { patch: SetupPatch; problems: string[] } {
  const patch: SetupPatch = {};
  const problems: string[] = [];
  const name = trimmed(values.name);
  if (name) patch.name = name.slice(0, 48);
  const purpose = trimmed(values.purpose);
  if (purpose !== undefined && purpose !== "") {
    patch.purpose = purpose.slice(0, 40);
    if (purpose.length > 40) problems.push("The purpose was cut to 40 characters: keep it to a few words.");
  }
  const instructions = trimmed(values.instructions);
  if (instructions) patch.instructions = instructions.slice(0, SETUP_INSTRUCTIONS_MAX);
  const template = trimmed(values.template);
  if (template) {
    if (templateIds.includes(template)) patch.template = template;
    else problems.push(`There's no template called ${template}. Use one of: ${templateIds.join(", ")}.`);
  }
  const computer = trimmed(values.computer);
  if (computer) {
    const found = matchComputerName(computer, computers);
    if (found) patch.gatewayId = found.id;
    else if (computers.length > 0) problems.push(`They have no computer called ${computer}. Theirs: ${computers.map((c) => c.name).join(", ")}.`);
    else problems.push("They have no computers yet: the agent can get one later.");
  }
  const runtime = trimmed(values.runtime);
  if (runtime) {
    if (runtime === "claude-code" || runtime === "codex") patch.runtime = runtime;
    else problems.push("Runtime is claude-code or codex.");
  }
  const folder = trimmed(values.folder);
  if (folder !== undefined) {
    if (folder === "" || FOLDER.test(folder)) patch.folder = folder;
    else problems.push(`A folder is a path like ~/code/api; "${folder}" isn't one.`);
  }
  return { patch, problems };
}

export interface SetupSummaryInput {
  name: string;
  purpose: string;
  template: string;
  computerName: string | null;
  runtime: string;
  folder: string | null;
  instructions: string;
}

/** The form as the call reads it back. */
export function setupFormSummary(form: SetupSummaryInput): string {
  const instructions = form.instructions.length > 300 ? `${form.instructions.slice(0, 300)}…` : form.instructions;
  return [
    `name: ${form.name || "(empty)"}`,
    `purpose: ${form.purpose || "(empty)"}`,
    `template: ${form.template}`,
    `computer: ${form.computerName || "(none yet)"}`,
    `runtime: ${form.runtime}`,
    `folder: ${form.folder || "its own folder"}`,
    `instructions: ${instructions || "(empty)"}`,
  ].join("; ");
}
