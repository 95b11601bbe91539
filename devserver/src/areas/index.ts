import type { Handler, ServerOptions } from "../app.ts";
import type { Router } from "../router.ts";
import { registerConversations } from "./conversations.ts";
import { registerSession } from "./session.ts";
import { registerTestControls } from "./testControls.ts";
import { registerWorkspaces } from "./workspaces.ts";

/** Every area adds its routes here. */
export function registerAreas(router: Router<Handler>, options: ServerOptions): void {
  registerSession(router);
  registerWorkspaces(router);
  registerConversations(router);
  if (options.testControls) registerTestControls(router);
}
