import { Icon } from "../../ui";
import "./nav.css";
import { NavItem } from "../../workspace/navBlocks";
import { useAutomations } from "./useAutomations";
import { automationAttention, needsWord } from "./words";
import type { Automation } from "./types";

function attentionCount(list: readonly Automation[] | null): number {
  return (list ?? []).filter((a) => automationAttention(a)).length;
}

function automationsNavTitle(count: number): string {
  return count > 0 ? `Automations: ${count} ${needsWord(count)} a look` : "Automations";
}

/** The sidebar entry, marked when some automations need a look. */
export function AutomationsNavItem({ rail, active, onOpen }: { rail?: boolean; active: boolean; onOpen: () => void }) {
  const { list } = useAutomations(null);
  const count = attentionCount(list);
  return (
    <NavItem
      rail={rail}
      glyph={<Icon name="zap" size={15} />}
      label="Automations"
      title={automationsNavTitle(count)}
      active={active}
      unread={count > 0}
      trailing={count > 0 ? <span className="au-navdot" role="img" aria-label={`${count} need a look`} /> : undefined}
      onClick={onOpen}
    />
  );
}
