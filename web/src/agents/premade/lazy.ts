import { lazy } from "react";

/* The built-in agents' wizards and pages, each loaded when first opened. */

export const StatusReporterWizard = lazy(() => import("./StatusReporterWizard").then((m) => ({ default: m.StatusReporterWizard })));
export const StatusReporterPage = lazy(() => import("./StatusReporterPage").then((m) => ({ default: m.StatusReporterPage })));
export const StandInWizard = lazy(() => import("./StandInWizard").then((m) => ({ default: m.StandInWizard })));
export const StandInPage = lazy(() => import("./StandInPage").then((m) => ({ default: m.StandInPage })));
