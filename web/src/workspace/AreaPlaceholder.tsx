import { SERVER_FEATURES } from "../api/features";
import { EmptyState, Icon, PaneHeader, type AnyIconName } from "../ui";
import { useWorkspace } from "./context";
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

/** The page of an area whose server feature is missing. */
export function NeedsNewerServerPage({ feature, icon }: { feature: string; icon: AnyIconName }) {
  const { state } = useWorkspace();
  const name = SERVER_FEATURES[feature] ?? feature;
  return (
    <section className="qv-areapage">
      <PaneHeader glyph={<Icon name={icon} size={18} />} title={name} />
      <EmptyState icon={icon}>
        <b>{name} needs a newer Quorvane server.</b> {state.workspace.name}'s server doesn't offer it yet. Ask whoever runs it to update.
      </EmptyState>
    </section>
  );
}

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
