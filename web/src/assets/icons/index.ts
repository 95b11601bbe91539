import ink from "./ink.png";
import monogram from "./monogram.png";
import paper from "./paper.png";
import signal from "./signal.png";

/** The app icons a person can choose; the name is what the host's `set_app_icon` takes. */
export const APP_ICONS = [
  { id: "signal", label: "Signal", src: signal },
  { id: "ink", label: "Ink", src: ink },
  { id: "paper", label: "Paper", src: paper },
  { id: "monogram", label: "Monogram", src: monogram },
] as const;

export type AppIconId = (typeof APP_ICONS)[number]["id"];
