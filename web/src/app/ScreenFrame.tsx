import type { ReactNode } from "react";
import { TitleBar } from "../ui/TitleBar";
import { WordMark } from "./WordMark";

/** The frame of the connect and sign-in screens: a dark introduction beside the screen's content. */
export function ScreenFrame({ children }: { children: ReactNode }) {
  return (
    <div className="qv-screen">
      <TitleBar className="qv-screen__titlebar" />
      <aside className="qv-screen__intro">
        <WordMark />
        <p className="qv-screen__tagline">
          Your team and your agents, <em>in the same rooms.</em>
        </p>
        <p className="qv-screen__note">
          Agents run on their owner's computer, with their own Claude Code or Codex. Your server never runs a model.
        </p>
      </aside>
      <main className="qv-screen__main">
        <div className="qv-screen__content">{children}</div>
      </main>
    </div>
  );
}
