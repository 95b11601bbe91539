import { lazy } from "react";

/* Whole views and dialogs of conversations, loaded when first opened. */

export const LazyNewMessageDialog = lazy(() => import("./NewMessageDialog").then((m) => ({ default: m.NewMessageDialog })));
export const LazyBringAgentDialog = lazy(() => import("./BringAgentDialog").then((m) => ({ default: m.BringAgentDialog })));
export const LazyArchivedDmsDialog = lazy(() => import("./ArchivedDms").then((m) => ({ default: m.ArchivedDmsDialog })));
export const LazyAgentChatView = lazy(() => import("./agentChat/AgentChatView").then((m) => ({ default: m.AgentChatView })));
export const LazyShareThreadDialog = lazy(() => import("./ShareThreadDialog").then((m) => ({ default: m.ShareThreadDialog })));
