import { PaneHeader } from "../ui";
import type { AreaPage } from "./frameRules";

export const AREA_TITLES: Readonly<Record<AreaPage, string>> = {
  newAgent: "New agent",
  todos: "To-dos",
  apps: "Apps",
  files: "Files",
  inbox: "Activity",
  knowledge: "Knowledge",
  work: "Work",
  huddles: "Huddles",
  projects: "Projects",
  automations: "Automations",
};

/**
 * The stage's place for an area page. Each area hands its own page to the
 * frame as it joins the app; until then the page shows its title only.
 */
export function AreaPlaceholder({ page }: { page: AreaPage }) {
  return (
    <section className="qv-areapage" aria-label={AREA_TITLES[page]}>
      <PaneHeader title={AREA_TITLES[page]} />
    </section>
  );
}
