import { StrictMode } from "react";
import { createRoot, hydrateRoot } from "react-dom/client";
import { installOriginFetch } from "../lib/origin-fetch";
import { initAppearance } from "../lib/appearance";
import { initTheme } from "../lib/preferences";
import { installDragStrip } from "../lib/shell";
import { syncCloseToTray } from "../tray/closeToTray";
import { unlockAudio } from "../workspace/notify";
import { browserSocket } from "../api/events";
import { askStartAhead } from "../session/SessionProvider";
import { accountStore } from "../session/accounts";
import { createApiClient } from "../api/client";
import { AppRoot } from "./AppRoot";
import { ErrorBoundary } from "./ErrorBoundary";
import { FirstScreenAdopted, holdsFirstScreenCopy } from "./firstScreenAdoption";
import { workspaceWindowCode } from "./lazyViews";
import { installCodeCopy, installFileDrop, markTitleBar } from "./pageBehaviours";
import "../../styles/typography.css";
import "../../styles/base.css";

// First, before any view fetches its own files.
installOriginFetch();
// A stored account's first answers, its event stream and its workspace's code are asked for
// before the page draws itself.
if (askStartAhead(accountStore, createApiClient, browserSocket)) void workspaceWindowCode.load();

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
