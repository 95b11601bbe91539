import type { Handler, ServerOptions } from "../app.ts";
import type { Router } from "../router.ts";
import { registerDecisions } from "./decisions.ts";
import { registerCommands, registerCommandTargets, registerCommandTestControls } from "./commands.ts";
import { registerActivity, registerActivityTestControls } from "./activity.ts";
import { registerDisclosure } from "./disclosure.ts";
import { registerEmoji } from "./emoji.ts";
import { registerAgentChats } from "./agentChats.ts";
import { registerConversations } from "./conversations.ts";
import { registerDirectMessages } from "./directMessages.ts";
import { registerFiles } from "./files.ts";
import { registerInbox } from "./inbox.ts";
import { registerLinkPreviews } from "./linkPreviews.ts";
import { registerMembers } from "./members.ts";
import { registerMessageTestControls } from "./messageTestControls.ts";
import { registerMessageActions } from "./messageActions.ts";
import { registerMessages } from "./messages.ts";
import { registerPolls } from "./polls.ts";
import { registerRelays } from "./relays.ts";
import { registerRooms } from "./rooms.ts";
import { registerRoomTestControls } from "./roomTestControls.ts";
import { registerScheduled, registerScheduledTestControls } from "./scheduled.ts";
import { registerSession } from "./session.ts";
import { registerTestControls } from "./testControls.ts";
import { registerWatching } from "./watching.ts";
import { registerThreadSharing } from "./threadSharing.ts";
import { registerWork } from "./work.ts";
import { registerWorkspaceSettings, registerWorkspaceSettingsTestControls } from "./workspaceSettings.ts";
import { registerWorkspaces } from "./workspaces.ts";

/** Every area adds its routes here. */
export function registerAreas(router: Router<Handler>, options: ServerOptions): void {
  registerSession(router);
  registerWorkspaces(router);
  registerMembers(router);
  registerConversations(router);
  registerRooms(router);
  registerInbox(router);
  registerPolls(router);
  registerDecisions(router);
  registerMessages(router);
  registerMessageActions(router);
  registerDirectMessages(router);
  registerAgentChats(router);
  registerThreadSharing(router);
  registerFiles(router);
  registerLinkPreviews(router);
  registerWork(router);
  registerWatching(router);
  registerDisclosure(router);
  registerCommands(router);
  registerCommandTargets(router);
  registerScheduled(router);
  registerEmoji(router);
  registerWorkspaceSettings(router);
  registerActivity(router);
  registerRelays(router);
  if (options.testControls) {
    registerScheduledTestControls(router);
    registerCommandTestControls(router);
    registerTestControls(router);
    registerMessageTestControls(router);
    registerRoomTestControls(router);
    registerWorkspaceSettingsTestControls(router);
    registerActivityTestControls(router);
  }
}
