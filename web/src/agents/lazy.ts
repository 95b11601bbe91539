import { lazy } from "react";

/* The agents area's views load when first opened, so the first screen carries none of their code. */

export const NewAgentWizard = lazy(() => import("./NewAgentWizard").then((m) => ({ default: m.NewAgentWizard })));
