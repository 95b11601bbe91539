import { setMarkdownContext } from "./index";

// 1,000 typical message bodies (text, mentions, room references, links, inline and block code)
// and the rendering context they are read in.

const BODIES = [
  "Morning! Pushed the fix for the login loop, see example.com/issues/412 for the details.",
  "@ann can you take a look at #general when you have a minute? **Thanks**",
  "Here's the query:\n```sql\nSELECT id, name FROM users WHERE created_at > now() - interval '7 days';\n```",
  "Deploy finished in `4m 12s`, all checks green. https://ci.example.com/runs/9921",
  "- first point\n- second point with _emphasis_\n- third: see docs.example.io/guide#setup",
  "@reviewer please check the diff:\n```ts\nexport function add(a: number, b: number): number {\n  return a + b;\n}\n```",
];
export const bodies = Array.from({ length: 1000 }, (_, i) => BODIES[i % BODIES.length]);

export function setBenchContext(): void {
  setMarkdownContext({
    kindOf: (handle) => (handle === "ann" ? "human" : handle === "reviewer" ? "agent" : null),
    nameOf: (handle) => (handle === "ann" ? "Ann Lee" : null),
    meHandle: "mia",
    room: ({ name }) => (name === "general" ? { id: "r1", name: "general", private: false, joined: true } : null),
  });
}
