/** The send button's paper dart; a new `launch` number redraws it so its launch plays once per send. */
export function SendGlyph({ launch }: { launch: number }) {
  return (
    <svg
      key={launch}
      className={launch > 0 ? "qv-send-glyph is-launched" : "qv-send-glyph"}
      width="24"
      height="24"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <g className="qv-send-glyph__trail">
        <path d="M2.5 9.5h3" />
        <path d="M1.5 13h4" />
        <path d="M3 16.5h2.5" />
      </g>
      <path className="qv-send-glyph__dart" d="M7.5 5.2 21 12 7.5 18.8l2.1-6.8-2.1-6.8Z M9.6 12H15" />
    </svg>
  );
}
