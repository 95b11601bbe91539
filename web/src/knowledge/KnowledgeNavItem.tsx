import { Icon } from "../ui";
import { NavItem } from "../workspace/navBlocks";
import "./knowledgeNav.css";
import { useKnowledgeOverview } from "./store";

/** The sidebar's title for Knowledge, from the edits waiting for the reader and their facts due. */
export function knowledgeNavTitle(edits: number, facts: number): string {
  const parts = [
    ...(edits > 0 ? [`${edits} ${edits === 1 ? "edit" : "edits"} waiting for you`] : []),
    ...(facts > 0 ? [`${facts} ${facts === 1 ? "fact" : "facts"} due for review`] : []),
  ];
  return parts.length ? `Knowledge: ${parts.join(" · ")}` : "Knowledge: what the team knows";
}

export function KnowledgeNavItem({ rail, active, onClick }: { rail?: boolean; active: boolean; onClick: () => void }) {
  const { overview } = useKnowledgeOverview();
  const edits = overview?.needsYou ?? 0;
  const facts = overview?.dueForYou ?? 0;
  return (
    <NavItem
      rail={rail}
      glyph={<Icon name="book-open" size={15} />}
      label="Knowledge"
      title={knowledgeNavTitle(edits, facts)}
      active={active}
      unread={edits > 0}
      trailing={
        !rail && edits + facts > 0 ? (
          <span className="kb-navcount">
            {edits > 0 ? <span className="kb-navcount__dot" role="img" aria-label={`${edits} waiting for you`} /> : null}
            <span className="kb-navcount__n">{edits + facts}</span>
          </span>
        ) : undefined
      }
      onClick={onClick}
    />
  );
}
