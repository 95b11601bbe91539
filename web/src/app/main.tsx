import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../styles/base.css";

function Starting() {
  return (
    <main className="qv-starting" aria-busy="true">
      <span className="qv-starting__mark" aria-hidden="true" />
      <span className="qv-starting__label">Quorvane</span>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Starting />
  </StrictMode>,
);
