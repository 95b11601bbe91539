import type { Handler, ServerOptions } from "../app.ts";
import type { Router } from "../router.ts";
import { registerAgentChats } from "./agentChats.ts";
import { registerConversations } from "./conversations.ts";
import { registerDirectMessages } from "./directMessages.ts";
import { registerFiles } from "./files.ts";
import { registerLinkPreviews } from "./linkPreviews.ts";
import { registerMembers } from "./members.ts";
import { registerMessageTestControls } from "./messageTestControls.ts";
import { registerMessageActions } from "./messageActions.ts";
import { registerMessages } from "./messages.ts";
import { registerRoomTestControls } from "./roomTestControls.ts";
import { registerSession } from "./session.ts";
import { registerTestControls } from "./testControls.ts";
import { registerThreadSharing } from "./threadSharing.ts";
import { registerWork } from "./work.ts";
import { registerWorkspaces } from "./workspaces.ts";

/** Every area adds its routes here. */
export function registerAreas(router: Router<Handler>, options: ServerOptions): void {
  registerSession(router);
  registerWorkspaces(router);
  registerMembers(router);
  registerConversations(router);
  registerMessages(router);
  registerMessageActions(router);
  registerDirectMessages(router);
  registerAgentChats(router);
  registerThreadSharing(router);
  registerFiles(router);
  registerLinkPreviews(router);
  registerWork(router);
  if (options.testControls) {
    registerTestControls(router);
    registerMessageTestControls(router);
    registerRoomTestControls(router);
  }
}
