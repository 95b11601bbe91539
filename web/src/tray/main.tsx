import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installOriginFetch } from "../lib/origin-fetch";
import "../../styles/base.css";

installOriginFetch();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="qv-starting" aria-busy="true">
      <span className="qv-starting__label">Quorvane</span>
    </main>
  </StrictMode>,
);
