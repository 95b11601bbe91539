// What other areas use of runs: the bound card (to-dos, automations, agent chats), the plain card
// for previews, and the decision cards the inbox lists.
export { AgentRunCard, type AgentRunCardProps } from "./AgentRunCard";
export { RunCard, type RunCardProps } from "./RunCard";
export { ReplyRunDetails } from "./ReplyRunDetails";
export { PermissionRequestCard, PermissionWaitCard } from "./PermissionCards";
export { InterruptedWorkCard, RecoveryActions, RecoveryFacts, type InterruptedEntry } from "./Recovery";
export { BudgetHoldCard } from "./BudgetHoldCard";
export { runSessionTarget, permissionCountdownText } from "./runWords";
export { useOpenRunSession } from "./useOpenRunSession";
export { useSecondTick } from "./useSecondTick";
