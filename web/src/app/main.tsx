import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installOriginFetch } from "../lib/origin-fetch";
import { initAppearance } from "../lib/appearance";
import { initTheme } from "../lib/preferences";
import { installDragStrip } from "../lib/shell";
import { syncCloseToTray } from "../tray/closeToTray";
import { unlockAudio } from "../workspace/notify";
import { AppRoot } from "./AppRoot";
import { ErrorBoundary } from "./ErrorBoundary";
import { installCodeCopy, installFileDrop, markTitleBar } from "./pageBehaviours";
import "../../styles/typography.css";
import "../../styles/base.css";

// First, before any view fetches its own files.
installOriginFetch();

markTitleBar();
installDragStrip();
initTheme();
initAppearance();
syncCloseToTray();
unlockAudio();
installCodeCopy();
installFileDrop();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <AppRoot />
    </ErrorBoundary>
  </StrictMode>,
);
