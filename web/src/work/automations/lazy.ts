import { lazy } from "react";

// The automation views load when first opened; the sidebar entry, the header button and the message tag are small.
export const LazyAutomationsPage = lazy(() => import("./AutomationsPage").then((m) => ({ default: m.AutomationsPage })));
