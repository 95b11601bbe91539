import { StrictMode } from "react";
import { createRoot, hydrateRoot } from "react-dom/client";
import { installOriginFetch } from "../lib/origin-fetch";
import { initAppearance } from "../lib/appearance";
import { initTheme } from "../lib/preferences";
import { installDragStrip } from "../lib/shell";
import { syncCloseToTray } from "../tray/closeToTray";
import { unlockAudio } from "../workspace/notify";
import { AppRoot } from "./AppRoot";
import { ErrorBoundary } from "./ErrorBoundary";
import { FirstScreenAdopted, holdsFirstScreenCopy } from "./firstScreenAdoption";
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

const rootElement = document.getElementById("root")!;
const app = (
  <StrictMode>
    <ErrorBoundary>
      <AppRoot />
    </ErrorBoundary>
  </StrictMode>
);
if (holdsFirstScreenCopy(rootElement)) {
  hydrateRoot(
    rootElement,
    <>
      {app}
      <FirstScreenAdopted root={rootElement} />
    </>,
  );
} else {
  createRoot(rootElement).render(app);
}
