import type { Conversation } from "../api/types";
import { normalizeKnowledgeTags } from "./text";
import type { EditPolicy, KnowledgePage, RevisionVia } from "./types";

/* The rules of saving a page, its settings and its history words. */

export interface EditDraft {
  title: string;
  tags: string;
  body: string;
  base: number;
  dirty: boolean;
}

export function draftFrom(page: KnowledgePage): EditDraft {
  return { title: page.title, tags: page.tags.join(", "), body: page.body, base: page.version, dirty: false };
}

/** What a save sends: the title only when a topic page's title changed; tags, text and base always. */
export function updateBody(page: Pick<KnowledgePage, "kind" | "title">, draft: EditDraft) {
  const title = draft.title.trim();
  return {
    ...(page.kind !== "bio" && title !== page.title ? { title } : {}),
    tags: normalizeKnowledgeTags(draft.tags),
    body: draft.body,
    baseVersion: draft.base,
  };
}

export function canSave(draft: EditDraft, saving: boolean): boolean {
  return draft.dirty && !saving && draft.title.trim() !== "";
}

export interface SettingsDraft {
  editPolicy: EditPolicy;
  ownerId: string;
  roomId: string;
}

export function settingsDraftFrom(page: KnowledgePage): SettingsDraft {
  return { editPolicy: page.editPolicy, ownerId: page.ownerId ?? "", roomId: page.roomId ?? "" };
}

/** Only the keys that changed; a topic page alone can change its room. */
export function settingsChanges(page: KnowledgePage, draft: SettingsDraft): { editPolicy?: EditPolicy; ownerId?: string | null; roomId?: string | null } {
  const start = settingsDraftFrom(page);
  return {
    ...(draft.editPolicy !== start.editPolicy ? { editPolicy: draft.editPolicy } : {}),
    ...(draft.ownerId !== start.ownerId ? { ownerId: draft.ownerId || null } : {}),
    ...(page.kind === "topic" && !page.projectId && draft.roomId !== start.roomId ? { roomId: draft.roomId || null } : {}),
  };
}

export function knowledgeAudienceOptions(conversations: readonly Conversation[]): { value: string; label: string }[] {
  const rooms = conversations.filter((c) => c.kind === "room" && !c.purpose).sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  return [
    { value: "", label: "Everyone in the workspace" },
    ...rooms.map((room) => ({ value: room.id, label: `Only #${room.name ?? "room"}${room.private ? " (private)" : ""}` })),
  ];
}

export function knowledgeEditPolicyOptions(who: string): { id: EditPolicy; label: string; detail: string }[] {
  return [
    { id: "members", label: "Everyone who can see it", detail: "Like a wiki: anyone may fix what's out of date." },
    { id: "owners", label: `Only ${who} and workspace owners`, detail: "Others read it; agents still propose edits for approval." },
  ];
}

const VIA_WORDS: Record<RevisionVia, string> = {
  create: "Created",
  edit: "Edited",
  agent: "Written by an agent",
  proposal: "Approved a proposal",
  restore: "Restored",
};

export function revisionWord(via: RevisionVia, restoredVersion?: number): string {
  if (via === "restore" && restoredVersion) return `Restored v${restoredVersion}`;
  return VIA_WORDS[via] ?? "Edited";
}
