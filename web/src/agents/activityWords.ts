/*
 * Turns the activity lines a run streams into plain words: what the agent is
 * doing now, what it is thinking about, and its last few steps.
 */

export interface ActivityLine {
  kind: string;
  text: string;
  t?: string | number;
}

type ActivitySort = "writing" | "attention" | "thinking" | "planning" | "note" | "web" | "reading" | "editing" | "command" | "searching" | "tool";

export interface ActivityDescription {
  sort: ActivitySort;
  text: string;
  doing: string;
  file?: { name: string; folder: string | null };
}

export interface TrailEntry {
  text: string;
  t?: string | number;
  sort: ActivitySort;
  reads: { name: string; folder: string | null }[];
}

export interface ActivitySummary {
  phase: "starting" | "thinking" | "writing" | "working";
  doing: string;
  thought: string | null;
  trail: { text: string; t?: string | number; now: boolean }[];
  announce: string;
}

const TOOL_ACTIVITY_WORDS: Record<string, string> = {
  app_create: "Starting a new app",
  app_get: "Looking at the app",
  app_list: "Looking at the workspace's apps",
  app_read_file: "Reading the app's code",
  app_write_files: "Writing the app's code",
  app_set_schema: "Setting up the app's data",
  app_query: "Looking at the app's data",
  app_records_upsert: "Saving records in the app",
  app_records_delete: "Removing records from the app",
  app_preview: "Previewing the app",
  app_publish: "Asking to publish the app",
  app_archive: "Archiving the app",
  app_move: "Moving the app",
  room_history: "Reading the conversation",
  search_messages: "Searching messages",
  send_message: "Posting an update",
  list_rooms: "Looking at rooms",
  recall_episode: "Recalling a conversation",
  huddle_notes: "Reading the huddle's notes",
  suggest_notes_correction: "Suggesting a correction to the notes",
  memory_search: "Searching its memory",
};

const PAST_TENSE_WORDS: Record<string, string> = {
  reading: "Read", recalling: "Recalled", editing: "Edited", writing: "Wrote", running: "Ran", searching: "Searched",
  looking: "Looked", setting: "Set", checking: "Checked", planning: "Planned", posting: "Posted", saving: "Saved",
  opening: "Opened", uploading: "Uploaded", messaging: "Messaged", asking: "Asked", using: "Used", finding: "Found",
  building: "Built", installing: "Installed", deleting: "Deleted", moving: "Moved", calling: "Called", viewing: "Viewed",
  listening: "Listened", defining: "Defined", commenting: "Commented", noting: "Noted", scheduling: "Scheduled",
  proposing: "Proposed", suggesting: "Suggested", bringing: "Brought", starting: "Started", finishing: "Finished",
  getting: "Got", making: "Made", previewing: "Previewed", removing: "Removed", archiving: "Archived", sharing: "Shared",
};

function clipText(text: string, max: number): string {
  const clean = text.replace(/\s+/g, " ").trim();
  return clean.length > max ? `${clean.slice(0, max - 1).trimEnd()}…` : clean;
}

function fileOf(path: string): { name: string; folder: string | null } {
  const parts = path.split(/[/\\]/).filter(Boolean);
  return { name: parts[parts.length - 1] ?? path, folder: parts.length > 1 ? parts[parts.length - 2]! : null };
}

function siteOf(address: string): string {
  try {
    const url = new URL(address);
    if (url.protocol === "http:" || url.protocol === "https:") return url.host.replace(/^www\./, "");
  } catch {
    // Not an address.
  }
  return address;
}

function toolLabel(name: string): string {
  return name
    .replace(/^mcp__[^_]+(?:_[^_]+)*?__/, "")
    .replace(/[_-]+/g, " ")
    .replace(/([a-z])([A-Z])/g, "$1 $2")
    .toLowerCase()
    .trim();
}

const hasWord = (text: string, words: string[]) => words.some((w) => new RegExp(`(^|[^a-z0-9_])${w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}($|[^a-z0-9_])`).test(text));

function commandActivity(command: string): string {
  const c = command.toLowerCase().trim();
  if (hasWord(c, ["test", "tests", "jest", "vitest", "pytest", "mocha", "playwright", "cypress"]) || /\bgo\s+test\b/.test(c) || c.includes("_smoke.py") || c.includes("smoke")) {
    return "Running the tests";
  }
  if (hasWord(c, ["lint", "eslint", "prettier", "biome", "ruff", "clippy"])) return "Checking the code style";
  if (hasWord(c, ["tsc", "typecheck", "mypy"])) return "Checking the types";
  if (hasWord(c, ["install", "add"]) && hasWord(c, ["npm", "pnpm", "yarn", "bun", "pip", "poetry", "cargo", "brew", "gem"])) return "Installing packages";
  if (hasWord(c, ["build", "compile", "bundle"])) return "Building the project";
  if (/^git\s+(commit|push)\b/.test(c)) return "Saving changes with git";
  if (/^git\s+(log|diff|status|show|blame)\b/.test(c)) return "Looking at the history in git";
  if (/^git\b/.test(c)) return "Working with git";
  if (/^(ls|find|tree|cat|head|tail|sed|grep|rg|wc)\b/.test(c)) return "Looking through files";
  if (hasWord(c, ["dev", "serve", "start"])) return "Starting the app";
  if (hasWord(c, ["curl", "wget", "http"])) return "Calling a web address";
  return "Running a command";
}

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

export function thoughtOf(text: string): string | null {
  const match = /^thinking(?:\s*\([^)]*\))?\s*[:·-]\s*([\s\S]+)$/i.exec(text.trim());
  if (!match) return null;
  const topic = clipText(match[1]!.replace(/^(about|of)\s+/i, ""), 110).replace(/[.…:]+$/, "");
  return topic ? `Thinking about ${lowerFirst(topic)}…` : null;
}

function pastTense(text: string): string {
  const match = /^(\S+)(.*)$/s.exec(text);
  if (!match) return text;
  const past = PAST_TENSE_WORDS[match[1]!.toLowerCase()];
  return past ? past + match[2] : text;
}

export function describeActivity(line: ActivityLine): ActivityDescription {
  const text = clipText(line.text ?? "", 200);
  if (line.kind === "text") return { sort: "writing", text: "Writing back", doing: "is writing back" };
  if (line.kind === "attention") return { sort: "attention", text, doing: "needs your approval" };
  if (line.kind === "status") {
    if (/^thinking/i.test(text)) return { sort: "thinking", text: "Thinking", doing: "is thinking" };
    const planning = /^planning(?:\s+\(\d+\/\d+ done\))?(?::\s*(.*))?$/i.exec(text);
    if (planning) return { sort: "planning", text: planning[1] ? `Planning: ${planning[1]}` : "Planning", doing: "is planning its steps" };
    return { sort: "note", text, doing: "is working" };
  }
  let m: RegExpExecArray | null;
  if ((m = /^reading\s+(https?:\/\/\S+)/i.exec(text))) return { sort: "web", text: `Reading ${siteOf(m[1]!)}`, doing: "is reading the web" };
  if ((m = /^reading\s+(\S*[./\\]\S*)$/i.exec(text))) {
    const file = fileOf(m[1]!);
    return { sort: "reading", text: `Reading ${file.name}`, doing: "is reading through the code", file };
  }
  if ((m = /^(editing|writing|creating)\s+(\S*[./\\]\S*)/i.exec(text))) return { sort: "editing", text: `Editing ${fileOf(m[2]!).name}`, doing: "is making changes" };
  if ((m = /^deleting\s+(\S*[./\\]\S*)/i.exec(text))) return { sort: "editing", text: `Deleting ${fileOf(m[1]!).name}`, doing: "is making changes" };
  if ((m = /^running\s+(.+)$/i.exec(text)) && !/^running in\s/i.test(text)) {
    const phrase = commandActivity(m[1]!);
    return { sort: "command", text: phrase, doing: `is ${lowerFirst(phrase)}` };
  }
  if ((m = /^searching (?:the )?code for\s+["“]?(.+?)["”]?$/i.exec(text))) return { sort: "searching", text: `Searching the code for “${clipText(m[1]!, 40)}”`, doing: "is searching the code" };
  if ((m = /^searching the web for\s+["“]?(.+?)["”]?$/i.exec(text))) return { sort: "web", text: `Searching the web for “${clipText(m[1]!, 40)}”`, doing: "is searching the web" };
  if (/^searching the web/i.test(text)) return { sort: "web", text: "Searching the web", doing: "is searching the web" };
  if ((m = /^searching:?\s*(.*)$/i.exec(text))) {
    return { sort: "searching", text: m[1] ? `Searching for ${clipText(m[1], 40)}` : "Searching", doing: "is searching" };
  }
  if (/^finding files/i.test(text)) return { sort: "searching", text: "Looking for files", doing: "is looking for files" };
  if (/^planning/i.test(text)) return { sort: "planning", text: "Planning its steps", doing: "is planning its steps" };
  if ((m = /^using\s+(\S+)(?:\s+\(([^)]*)\))?$/i.exec(text))) {
    const known = TOOL_ACTIVITY_WORDS[m[1]!];
    if (known) return { sort: "tool", text: known, doing: `is ${lowerFirst(known)}` };
    const placeWords = m[2] && m[2].toLowerCase() !== "quorvane" ? ` in ${m[2]}` : "";
    const label = `${toolLabel(m[1]!)}${placeWords}`;
    return { sort: "tool", text: `Using ${label}`, doing: `is using ${label}` };
  }
  return { sort: "tool", text, doing: /^\S+ing\b/i.test(text) ? `is ${lowerFirst(text)}` : "is working" };
}

const SKIPPED: ReadonlySet<ActivitySort> = new Set(["note", "thinking", "writing", "attention"]);

export function activityTrail(lines: readonly ActivityLine[]): TrailEntry[] {
  const trail: TrailEntry[] = [];
  for (const line of lines) {
    const d = describeActivity(line);
    if (SKIPPED.has(d.sort)) continue;
    const last = trail[trail.length - 1];
    if (d.sort === "reading" && d.file && last && last.reads.length > 0) {
      if (!last.reads.some((r) => r.name === d.file!.name)) last.reads.push(d.file);
      last.t = line.t;
    } else if (last && last.text === d.text) last.t = line.t;
    else trail.push({ text: d.text, t: line.t, sort: d.sort, reads: d.file && d.sort === "reading" ? [d.file] : [] });
  }
  for (const entry of trail) {
    if (entry.reads.length < 2) continue;
    const folders = new Set(entry.reads.map((r) => r.folder));
    const folder = folders.size === 1 ? [...folders][0] : null;
    entry.text = `Looking at ${entry.reads.length} files${folder ? ` in ${folder}` : ""}`;
  }
  return trail;
}

export function summarizeActivity(lines: readonly ActivityLine[]): ActivitySummary {
  let phase: ActivitySummary["phase"] = "starting";
  let thought: string | null = null;
  let doing = "is getting started";
  for (const line of lines) {
    const d = describeActivity(line);
    if (d.sort === "note" || d.sort === "attention") continue;
    if (d.sort === "thinking") {
      phase = "thinking";
      thought = thoughtOf(line.text);
      doing = "is thinking";
    } else if (d.sort === "writing") {
      phase = "writing";
      doing = "is writing back";
    } else {
      phase = "working";
      thought = null;
      doing = d.doing;
    }
  }
  const trail = activityTrail(lines);
  const current = trail[trail.length - 1];
  let shown: TrailEntry[] = [];
  if (phase === "working" && current) {
    shown = `is ${lowerFirst(current.text)}` === doing ? trail.slice(-3, -1) : trail.slice(-3);
  }
  const steps = shown.map((entry) => ({ text: entry === current ? entry.text : pastTense(entry.text), t: entry.t, now: entry === current }));
  const announce = phase === "writing" ? "is writing back" : phase === "working" ? "is working" : phase === "thinking" ? "is thinking" : "is getting started";
  return { phase, doing, thought, trail: steps, announce };
}
