import { readOneConversation } from "./readConversations";
import { readOneMember } from "./readMembers";
import { readOneMessage } from "./readMessages";
import { readOneRun } from "./readRuns";
import { readOneWorkspace } from "./readWorkspaces";
import type { ServerEvent } from "./types";

/*
 * The stream's events that carry a member, a conversation, a workspace, a message or a run, read where
 * they enter the workspace: the record they carry is read as a REST answer's is, and an event whose
 * record can't be read is left out (told once), so neither the store nor any listener meets it.
 */

/** The event with its record read; null when the record it carries can't be read. Other events as they are. */
export function readRecordEvent(event: ServerEvent): ServerEvent | null {
  switch (event.type) {
    case "member.updated": {
      const member = readOneMember(event.member);
      return member ? { ...event, member } : null;
    }
    case "conversation.updated": {
      const conversation = readOneConversation(event.conversation);
      return conversation ? { ...event, conversation } : null;
    }
    case "workspace.updated": {
      const workspace = readOneWorkspace(event.workspace);
      return workspace ? { ...event, workspace } : null;
    }
    case "message.created":
    case "message.updated": {
      const message = readOneMessage(event.message);
      return message ? { ...event, message } : null;
    }
    case "run.updated": {
      const run = readOneRun(event.run);
      return run ? { ...event, run } : null;
    }
    default:
      return event;
  }
}
