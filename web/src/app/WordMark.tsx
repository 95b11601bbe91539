import { AgentGlyph } from "../ui";

/** The product's name followed by the agent glyph. */
export function WordMark({ large }: { large?: boolean }) {
  return (
    <span className={large ? "qv-wordmark qv-wordmark--large" : "qv-wordmark"}>
      <span className="qv-wordmark__name">Quorvane</span>
      <AgentGlyph className="qv-wordmark__glyph" size={large ? 26 : 18} />
    </span>
  );
}
