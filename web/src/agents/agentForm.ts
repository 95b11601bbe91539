import { useCallback, useEffect, useRef, useState } from "react";
import type { Member } from "../api/types";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { agentFormValues, agentSaveErrors, type AgentErrors, type AgentFormValues } from "./model";

/*
 * One editable form of an agent, shared by the tabs of its page and saved one field group at a
 * time. A server update of the agent reaches every field the person hasn't changed.
 */

export type FormField = keyof AgentFormValues;

export const AGENT_FIELD_GROUPS = {
  overview: ["name", "handle", "purpose", "instructions", "verbose", "starters"],
  runsOn: ["gatewayId", "runtime", "acp", "model", "workdir", "sessionMode"],
  abilities: ["template", "accessLevel", "commandGroups", "web", "permissionMode", "sessionAccess"],
  inherits: ["inherit"],
} as const satisfies Record<string, readonly FormField[]>;

export type FieldGroup = keyof typeof AGENT_FIELD_GROUPS;

function differs(a: unknown, b: unknown): boolean {
  if (a !== null && b !== null && typeof a === "object" && typeof b === "object") return JSON.stringify(a) !== JSON.stringify(b);
  return a !== b;
}

/** Suggested questions as saved: trimmed, without empty ones, at most four. */
export function cleanStarters(starters: readonly string[]): string[] {
  return starters
    .map((s) => s.trim())
    .filter(Boolean)
    .slice(0, 4);
}

/** Keeps the person's changes and takes the new saved value of every field they left alone. */
function mergeSaved(values: AgentFormValues, before: AgentFormValues, after: AgentFormValues): AgentFormValues {
  const next = { ...values } as Record<FormField, unknown>;
  for (const field of Object.keys(after) as FormField[]) {
    if (!differs(values[field], before[field])) next[field] = after[field];
  }
  return next as unknown as AgentFormValues;
}

/** The body of a save: the changed fields, cleaned as the server takes them. */
export function formToServer(values: AgentFormValues, changed: readonly FormField[]): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const field of changed) {
    const value = values[field];
    if (field === "handle") {
      const handle = values.handle.trim().replace(/^@/, "");
      if (handle) body.handle = handle;
    } else if (field === "starters") body.starters = cleanStarters(values.starters);
    else if (field === "instructions") body.instructions = value;
    else body[field] = typeof value === "string" ? value.trim() : value;
  }
  return body;
}

const memberKey = (member: Member) => JSON.stringify([member.displayName, member.handle, member.agent ?? null]);

export interface AgentForm {
  values: AgentFormValues;
  saved: AgentFormValues;
  errors: AgentErrors;
  saving: boolean;
  set<F extends FormField>(field: F, value: AgentFormValues[F]): void;
  patch(change: Partial<AgentFormValues>): void;
  dirty(fields: readonly FormField[]): FormField[];
  reset(fields: readonly FormField[]): void;
  save(fields: readonly FormField[]): Promise<boolean>;
}

export function useAgentForm(member: Member): AgentForm {
  const ws = useWorkspace();
  const toast = useToast();
  const [saved, setSaved] = useState(() => agentFormValues(member));
  const [values, setValues] = useState(saved);
  const [errors, setErrors] = useState<AgentErrors>({});
  const [saving, setSaving] = useState(false);
  const savedRef = useRef(saved);
  const valuesRef = useRef(values);
  valuesRef.current = values;

  const key = memberKey(member);
  useEffect(() => {
    const next = agentFormValues(member);
    const before = savedRef.current;
    if (!differs(next, before)) return;
    savedRef.current = next;
    setSaved(next);
    setValues((now) => mergeSaved(now, before, next));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a change of what the member says counts, not a new object saying the same
  }, [key]);

  const set = useCallback(<F extends FormField>(field: F, value: AgentFormValues[F]) => {
    setValues((now) => ({ ...now, [field]: value }));
    if (field === "name" || field === "handle") setErrors((now) => ({ ...now, [field]: undefined, general: undefined }));
    if (field === "gatewayId") setErrors((now) => ({ ...now, computer: undefined }));
  }, []);

  const patch = useCallback((change: Partial<AgentFormValues>) => setValues((now) => ({ ...now, ...change })), []);

  const dirty = useCallback((fields: readonly FormField[]) => fields.filter((f) => differs(values[f], saved[f])), [values, saved]);

  const reset = useCallback((fields: readonly FormField[]) => {
    setValues((now) => {
      const next = { ...now } as Record<FormField, unknown>;
      for (const f of fields) next[f] = savedRef.current[f];
      return next as unknown as AgentFormValues;
    });
    setErrors({});
  }, []);

  const save = useCallback(
    async (fields: readonly FormField[]) => {
      const current = valuesRef.current;
      const changed = fields.filter((f) => differs(current[f], savedRef.current[f]));
      if (changed.length === 0) return true;
      if (changed.includes("name") && !current.name.trim()) {
        setErrors((now) => ({ ...now, name: "Give it a name." }));
        return false;
      }
      setSaving(true);
      setErrors({});
      try {
        const updated = await ws.api.updateAgent(member.id, formToServer(current, changed));
        if (updated?.id) {
          // The saved fields take what the server kept (trimmed, cleaned); other edits stay.
          const next = agentFormValues(updated);
          const before = savedRef.current;
          savedRef.current = next;
          setSaved(next);
          setValues((now) => {
            const merged = mergeSaved(now, before, next) as unknown as Record<FormField, unknown>;
            // A field typed into again while the save was on its way keeps the newer text.
            for (const f of changed) if (!differs(now[f], current[f])) merged[f] = next[f];
            return merged as unknown as AgentFormValues;
          });
          ws.upsertMember(updated);
        }
        toast(`Saved ${updated?.displayName ?? current.name.trim()}`);
        return true;
      } catch (failure) {
        setErrors(agentSaveErrors(failure));
        return false;
      } finally {
        setSaving(false);
      }
    },
    [member.id, toast, ws],
  );

  return { values, saved, errors, saving, set, patch, dirty, reset, save };
}
