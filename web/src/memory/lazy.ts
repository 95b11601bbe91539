import { lazy } from "react";

/* The memory views load when first opened. */

export const AgentMemoryTab = lazy(() => import("./AgentMemoryTab").then((m) => ({ default: m.AgentMemoryTab })));
