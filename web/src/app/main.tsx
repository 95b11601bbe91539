import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installOriginFetch } from "../lib/origin-fetch";
import "../../styles/base.css";

// First, before any view fetches its own files.
installOriginFetch();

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
