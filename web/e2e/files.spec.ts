import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { expect, test, type APIRequestContext } from "@playwright/test";
import { demoEmail, demoPassword, openRoom, signIn } from "./support";

test.describe.configure({ timeout: 120_000 });

// Every flow starts from the demo workspace: another flow on this worker's server may have changed it.
test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

async function uploadAs(request: APIRequestContext, room: string, name: string, mimeType: string, text: string) {
  const login = await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json();
  const token = login.token as string;
  const me = await (await request.get("/api/me", { headers: { Authorization: `Bearer ${token}` } })).json();
  const headers = { Authorization: `Bearer ${token}`, "X-Workspace-Id": me.workspace.id as string };
  const rooms = (await (await request.get("/api/conversations", { headers })).json()) as { id: string; name: string }[];
  const roomId = rooms.find((r) => r.name === room)!.id;
  const answer = await request.post(`/api/rooms/${roomId}/files`, { headers, multipart: { file: { name, mimeType, buffer: Buffer.from(text) } } });
  expect(answer.ok()).toBe(true);
}

test("files: search, the PDF's second page zoomed, the CSV table, arrow keys, and an upload from a conversation's files", async ({ page }) => {
  await signIn(page);
  await page.getByRole("button", { name: "Files", exact: true }).first().click();
  const list = page.getByRole("listbox", { name: "Files" });
  await expect(list.getByRole("option", { name: /roadmap\.pdf/ })).toBeVisible();

  await page.getByLabel("Search file names").fill("latency");
  await expect(list.getByRole("option")).toHaveCount(1);
  await list.getByRole("option", { name: /latency\.csv/ }).dblclick();
  const viewer = page.getByRole("dialog", { name: "latency.csv" });
  await expect(viewer.getByRole("table")).toContainText("ok, after the fix");
  await viewer.getByRole("button", { name: "Raw" }).click();
  await expect(viewer.locator(".qv-listing li")).toHaveCount(5);
  await page.keyboard.press("Escape");
  await expect(viewer).toBeHidden();

  await page.getByRole("button", { name: "Clear the search" }).click();
  await expect(list.getByRole("option", { name: /roadmap\.pdf/ })).toBeVisible();
  await list.getByRole("option", { name: /roadmap\.pdf/ }).dblclick();
  const pdf = page.getByRole("dialog", { name: "roadmap.pdf" });
  await expect(pdf.getByText("Page 1 of 2")).toBeVisible({ timeout: 30_000 });
  // Parsed in a worker of its own: pdf.js's worker code, run on the page, leaves its handler here.
  expect(await page.evaluate(() => typeof (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker)).toBe("undefined");
  await page.keyboard.press("PageDown");
  await expect(pdf.getByRole("img", { name: "Page 2 of 2" })).toBeVisible();
  await pdf.getByRole("button", { name: "Zoom in (+)" }).click();
  await expect(pdf.getByRole("button", { name: "125%" })).toBeVisible();

  // Right steps to the next listed file, Left comes back.
  await page.keyboard.press("ArrowRight");
  await expect(page.getByRole("dialog", { name: "roadmap.pdf" })).toBeHidden();
  await page.keyboard.press("ArrowLeft");
  await expect(page.getByRole("dialog", { name: "roadmap.pdf" })).toBeVisible();
  await page.getByRole("button", { name: "Close (Esc)" }).click();

  // A file picked in a conversation lands in the list.
  await openRoom(page, "design");
  await page.locator('input[type="file"]').first().setInputFiles({ name: "sketch-notes.txt", mimeType: "text/plain", buffer: Buffer.from("first sketch\n") });
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Files", exact: true }).first().click();
  await page.getByLabel("Search file names").fill("sketch");
  await expect(list.getByRole("option", { name: /sketch-notes\.txt/ })).toBeVisible();

  // The room's header opens the files of that room alone, and goes back to it.
  await openRoom(page, "design");
  await page.locator(".qv-paneheader").getByRole("button", { name: "Files in this conversation" }).click();
  await expect(page.getByRole("region", { name: /^Files in .*design/ })).toBeVisible();
  await expect(list.getByRole("option", { name: /sketch-notes\.txt/ })).toBeVisible();
  await expect(list.getByRole("option", { name: /roadmap\.pdf/ })).toHaveCount(0);
  await page.getByRole("button", { name: /^Back to/ }).click();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("design");
});

test("files: a hostile HTML page, viewed, runs nothing and sends nothing outside", async ({ page, request }) => {
  let hits = 0;
  const outside = createServer((_req, res) => {
    hits++;
    res.end("x");
  });
  await new Promise<void>((done) => outside.listen(0, "127.0.0.1", done));
  const address = `http://127.0.0.1:${(outside.address() as AddressInfo).port}`;
  const hostile = `<!doctype html><html><head><link rel="stylesheet" href="${address}/style.css"><script>fetch("${address}/script");document.title="ran"</script></head>
<body><h1>Numbers</h1><img src="${address}/pixel.png"><form action="${address}/form"><button id="go">Claim</button></form><a id="out" href="${address}/link">More</a>
<iframe src="${address}/frame"></iframe></body></html>`;
  await uploadAs(request, "general", "hostile.html", "text/html", hostile);

  await signIn(page);
  await page.getByRole("button", { name: "Files", exact: true }).first().click();
  await page.getByLabel("Search file names").fill("hostile");
  await page.getByRole("option", { name: /hostile\.html/ }).dblclick();
  const viewer = page.getByRole("dialog", { name: "hostile.html" });
  await viewer.getByRole("button", { name: "Page" }).click();
  const frame = page.frameLocator('iframe[title="hostile.html"]');
  await expect(frame.getByRole("heading", { name: "Numbers" })).toBeVisible();
  await frame.locator("#out").click();
  await frame.locator("#go").click();
  await page.waitForTimeout(1500);
  await expect(frame.getByRole("heading", { name: "Numbers" })).toBeVisible();
  expect(await page.title()).not.toBe("ran");
  expect(hits).toBe(0);
  outside.close();
});

test("files: the detail pane widens by its handle, keeps the width after a reload, and a double-click resets it", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await page.getByRole("button", { name: "Files", exact: true }).first().click();
  await page.getByRole("listbox", { name: "Files" }).getByRole("option", { name: /roadmap\.pdf/ }).click();
  const pane = page.getByRole("complementary", { name: "roadmap.pdf" });
  const handle = pane.getByRole("separator", { name: "Resize the file panel" });
  await expect(handle).toHaveAttribute("aria-valuenow", "380");
  expect(Math.round((await pane.boundingBox())!.width)).toBe(380);

  // Dragged 120 px to the left, the pane is 120 px wider.
  const box = (await handle.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 60, box.y + 200);
  await page.mouse.move(box.x + box.width / 2 - 120, box.y + 200);
  await page.mouse.up();
  await expect(handle).toHaveAttribute("aria-valuenow", "500");

  await page.reload();
  await page.getByRole("button", { name: "Files", exact: true }).first().click();
  await page.getByRole("listbox", { name: "Files" }).getByRole("option", { name: /roadmap\.pdf/ }).click();
  await expect(handle).toHaveAttribute("aria-valuenow", "500");
  expect(Math.round((await pane.boundingBox())!.width)).toBe(500);

  // From the keyboard: Home is the narrowest; a double-click goes back to the default.
  await handle.focus();
  await page.keyboard.press("Home");
  await expect(handle).toHaveAttribute("aria-valuenow", "320");
  await handle.dblclick();
  await expect(handle).toHaveAttribute("aria-valuenow", "380");
});
