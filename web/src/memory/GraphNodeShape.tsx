import { LABEL_BASELINE, episodeLabel, placeWidth, type GraphNode } from "./graph";
import "./memory.css";

function initials(name: string) {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => [...w][0]!.toUpperCase())
    .join("");
}

/** How a node of the memory graph is drawn: a dot for a memory, a tile for a conversation, initials for a person, a pill for a place. */
export function GraphNodeShape({ node, viewerId }: { node: GraphNode; viewerId: string }) {
  switch (node.type) {
    case "mem":
    case "old":
      return (
        <>
          {node.pinned ? <circle className="mv-gn__core" r={node.r + 3.5} /> : null}
          <circle className="mv-gn__ring" r={node.r + (node.pinned ? 7 : 4)} />
          <circle className={`mv-gn__dot mv-gn__dot--${node.kind ?? "fact"}${node.old || node.type === "old" ? " old" : ""}`} r={node.r} />
        </>
      );
    case "ep":
      return (
        <>
          <circle className="mv-gn__ring" r={19} />
          <rect className="mv-gn__ep" x={-13} y={-13} width={26} height={26} rx={8} />
          <text className="mv-gn__label" y={LABEL_BASELINE.ep} textAnchor="middle">
            {episodeLabel(node.label)}
          </text>
        </>
      );
    case "person":
      return (
        <>
          <circle className="mv-gn__ring" r={17} />
          <circle className="mv-gn__person" r={13} />
          <text className="mv-gn__initials" textAnchor="middle" dy="0.35em">
            {initials(node.label)}
          </text>
          <text className="mv-gn__label" y={LABEL_BASELINE.person} textAnchor="middle">
            {node.ref === viewerId ? "You" : node.label}
          </text>
        </>
      );
    default: {
      const w = placeWidth(node);
      return (
        <>
          <rect className="mv-gn__place" x={-w / 2} y={-11} width={w} height={22} rx={11} />
          <text className="mv-gn__label mv-gn__label--in" textAnchor="middle" dy="0.35em">
            {node.priv ? "🔒 " : ""}
            {node.label}
          </text>
        </>
      );
    }
  }
}
