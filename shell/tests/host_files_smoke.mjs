#!/usr/bin/env node
// PDFs in the host's own web engine, against the devserver: the preview under a message draws the
// first page, and the file viewer opened from the Files page draws its pages, parsed in a worker.
//
//   node host_files_smoke.mjs <path to quorvane>
// With QV_SMOKE_SHOTS set to a folder, the window's picture with the open PDF is written there.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./support/host_page.mjs";
import { canvasInk, mainPage, pageDrawn, press, runSmoke, screenshot, signIn } from "./support/host_workspace.mjs";

const executable = process.argv[2];

await runSmoke(async ({ check, startHost, startDevserver }) => {
  const server = await startDevserver();
  const host = await startHost(executable, { ends: "the host ends cleanly" });
  const page = await mainPage(host);
  await signIn(page, server);

  // The room where the demo files were shared: the PDF's preview under the message.
  const opsOpen = await press(page, ".qv-hallway button.qv-navitem", /^ops\d*$/, {
    until: `document.querySelector(".qv-conversation .qv-paneheader h2")?.textContent === "ops"`,
  });
  check("#ops opens from the sidebar", opsOpen);
  const previewShown = await waitFor(
    page,
    `(() => { const el = document.querySelector(".qv-preview__body--pdf"); el?.scrollIntoView({ block: "center" }); return !!el?.querySelector("canvas"); })()`,
    60000,
  );
  check("the PDF's preview shows under its message", previewShown);
  const thumbDrawn = await waitFor(page, pageDrawn(".qv-preview__pdf"), 30000);
  check("the preview draws the first page", thumbDrawn, JSON.stringify(await canvasInk(page, ".qv-preview__pdf")));

  // The Files page, and the viewer on the PDF.
  await press(page, "button", /^Files(\s*\d+)?$/);
  await press(page, '[role="listbox"][aria-label="Files"] [role="option"]', /roadmap\.pdf/, { count: 2, timeoutMs: 30000 });
  const counted = await waitFor(page, `document.querySelector(".qv-viewer__tools .qv-viewer__count")?.textContent === "Page 1 of 2"`, 60000);
  check("the viewer reads the PDF's pages", counted, await page.evaluate(`document.querySelector(".qv-viewer")?.textContent?.slice(0, 200) ?? "no viewer"`));
  // pdf.js's worker code, run on the page, leaves its handler on the page's global object; run in
  // a worker of its own (from a blob: copy, as the content policy allows) it leaves nothing here.
  check("the PDF is parsed in a worker, off the page's thread", await page.evaluate(`typeof globalThis.pdfjsWorker === "undefined"`));
  const firstDrawn = await waitFor(page, pageDrawn(".qv-pdf__canvas"), 30000);
  check("the viewer draws page 1", firstDrawn, JSON.stringify(await canvasInk(page, ".qv-pdf__canvas")));

  const picture = await screenshot(page);
  console.log(`     (a picture of the window with the PDF: ${picture.length} bytes)`);
  if (process.env.QV_SMOKE_SHOTS) writeFileSync(join(process.env.QV_SMOKE_SHOTS, "host-pdf.png"), picture);
  check("the window paints the viewer", picture.length > 15000, `${picture.length} bytes`);

  await press(page, "button", "Next page (Page Down)");
  const second = await waitFor(
    page,
    `document.querySelector(".qv-viewer__tools .qv-viewer__count")?.textContent === "Page 2 of 2" && document.querySelector(".qv-pdf__canvas")?.getAttribute("aria-label") === "Page 2 of 2" && ${pageDrawn(".qv-pdf__canvas")}`,
    30000,
  );
  check("the next page is drawn", second, JSON.stringify(await canvasInk(page, ".qv-pdf__canvas")));
  page.close();
}, { prefix: "qv-files-smoke-" });
