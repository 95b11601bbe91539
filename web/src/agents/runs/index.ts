// What other areas use of runs: the bound card (to-dos, automations, agent chats) and the
// decision cards the inbox lists.
export { AgentRunCard } from "./AgentRunCard";
export { PermissionRequestCard } from "./PermissionCards";
export { InterruptedWorkCard, type InterruptedEntry } from "./Recovery";
