import { expect, test } from "@playwright/test";
import { signIn } from "./support";

test.describe.configure({ timeout: 120_000 });

// Every flow starts from the demo workspace: another flow on this worker's server may have changed it.
test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

test("files: a new version from the detail pane, and a link from a private DM only after ticking the box", async ({ page }) => {
  await signIn(page);
  await page.getByRole("button", { name: "Files", exact: true }).first().click();
  const list = page.getByRole("listbox", { name: "Files" });

  await list.getByRole("option", { name: /roadmap\.pdf/ }).click();
  const panel = page.getByRole("region", { name: "roadmap.pdf: discussion, versions and links" });
  await expect(panel.getByText("Page 2 reads better now.")).toBeVisible();
  await panel.getByRole("tab", { name: /Versions/ }).click();
  const head = panel.locator(".qv-filepanel__versionshead");
  await expect(head).toContainText(/Version \d+ is what everyone sees\./);
  const before = Number((await head.locator("b").textContent())!.replace(/\D/g, ""));
  await panel.getByLabel("Choose the new version").setInputFiles({ name: "roadmap.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4\n%%EOF\n") });
  await panel.getByLabel("What changed? (optional)").fill("Dates moved");
  await panel.getByRole("button", { name: `Save as version ${before + 1}` }).click();
  await expect(page.getByText(`Saved as version ${before + 1}`)).toBeVisible();
  await expect(panel.getByRole("listitem", { name: `Version ${before + 1}` })).toContainText("Dates moved");
  await expect(head).toContainText(`Version ${before + 1} is what everyone sees.`);

  // The private plan in Maya's DM with Priya.
  await page.getByLabel("Search file names").fill("plan");
  await list.getByRole("option", { name: /plan\.md/ }).click();
  const plan = page.getByRole("region", { name: "plan.md: discussion, versions and links" });
  await plan.getByRole("tab", { name: /Public links/ }).click();
  await plan.getByRole("button", { name: "Share publicly" }).click();
  const dialog = page.getByRole("dialog", { name: "Share publicly" });
  await expect(dialog.getByText(/This file is from a direct message with Priya/)).toBeVisible();
  const make = dialog.getByRole("button", { name: "Make the link" });
  await expect(make).toBeDisabled();
  await dialog.getByRole("checkbox", { name: "I understand: make it public anyway." }).check();
  await make.click();
  await expect(dialog.getByText(/Anyone with this link can see it until/)).toBeVisible();
  await dialog.getByRole("button", { name: "Done" }).click();
  await expect(plan.locator(".qv-linkrow--working")).toHaveCount(1);
});
