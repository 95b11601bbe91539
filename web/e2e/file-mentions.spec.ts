import { expect, test } from "@playwright/test";
import { openRoom, signIn } from "./support";

test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

test("files: a mention in a file's discussion reaches the person named, whose toast opens the file at its discussion", async ({ page, browser }) => {
  await signIn(page);
  const theoContext = await browser.newContext();
  const theo = await theoContext.newPage();
  await signIn(theo, "theo@example.com");

  // Theo opens the roadmap in #ops and names Maya in its discussion, picking her from the mention list.
  await openRoom(theo, "ops");
  await theo.locator("article.qv-msg", { hasText: "Files for Thursday" }).getByRole("button", { name: /roadmap\.pdf/ }).first().click();
  const viewer = theo.getByRole("dialog", { name: "roadmap.pdf" });
  await viewer.getByTitle("Discussion, versions and public links").click();
  const comment = viewer.getByLabel("Comment on this file");
  await comment.fill("@ma");
  await viewer.getByRole("option", { name: /Maya Chen/ }).click();
  await comment.press("End");
  await comment.pressSequentially("is page 2 right now?");
  await viewer.getByRole("button", { name: "Comment", exact: true }).click();

  // Maya's toast lasts four seconds: she answers it while Theo's window is still open.
  const toast = page.locator(".qv-toast", { hasText: "Theo Park mentioned you on roadmap.pdf" });
  await expect(toast).toBeVisible();
  await toast.getByRole("button", { name: "Open" }).click();
  await expect(viewer.getByText("@Maya Chen is page 2 right now?")).toBeVisible();
  await theoContext.close();
  const opened = page.getByRole("dialog", { name: "roadmap.pdf" });
  await expect(opened.getByTitle("Discussion, versions and public links")).toHaveAttribute("aria-pressed", "true");
  await expect(opened.getByText("@Maya Chen is page 2 right now?")).toBeVisible();
});
