import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installOriginFetch } from "../lib/origin-fetch";
import { initTheme } from "../lib/preferences";
import "../../styles/base.css";
import "../ui/ui.css";
import "./tray.css";
import { TrayPanel } from "./TrayPanel";

installOriginFetch();
initTheme();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <TrayPanel />
  </StrictMode>,
);
