import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { initAppearance } from "../lib/appearance";
import { installOriginFetch } from "../lib/origin-fetch";
import { initTheme } from "../lib/preferences";
import "../../styles/typography.css";
import "../../styles/base.css";

installOriginFetch();
initTheme();
initAppearance();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="qv-starting" aria-busy="true">
      <span className="qv-starting__label">Quorvane</span>
    </main>
  </StrictMode>,
);
