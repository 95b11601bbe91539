import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../styles/base.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="qv-starting" aria-busy="true">
      <span className="qv-starting__label">Quorvane</span>
    </main>
  </StrictMode>,
);
