import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { initAppearance } from "../lib/appearance";
import { installOriginFetch } from "../lib/origin-fetch";
import { initTheme } from "../lib/preferences";
import "../../styles/typography.css";
import "../../styles/base.css";
import "../ui/ui.css";
import "./tray.css";
import { TrayWindow } from "./TrayWindow";

installOriginFetch();
initTheme();
initAppearance();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <TrayWindow />
  </StrictMode>,
);
