import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// A conversation between two agents that Maya only watches: kept in the background and back, a
// note the agents read, and joining it.

test.describe.configure({ timeout: 180_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const shots = process.env.QUORVANE_E2E_SHOTS;
const shot = (page: Page, name: string) => (shots ? page.screenshot({ path: `${shots}/${name}.png` }) : Promise.resolve());

test("watching Scout and Quill: background on and off, a note, then joining", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /Quill/ }).filter({ hasText: /Scout/ }).first().click();
  const watching = page.getByRole("region", { name: "Watching this conversation" });
  await expect(watching).toContainText("You're watching this conversation between agents.");
  await expect(page.locator("article.qv-msg", { hasText: "Worth one line under Fixes." })).toBeVisible();

  const off = page.getByRole("button", { name: "Keep this conversation in the background (no sessions in Claude Desktop)" });
  await expect(off).toHaveAttribute("aria-pressed", "false");
  await off.click();
  await expect(page.locator(".qv-toast-region")).toContainText("Kept in the background: from the next message its agents leave no sessions in Claude Desktop.");
  const on = page.getByRole("button", { name: "Background conversation: on. Its agents leave no sessions in Claude Desktop." });
  await expect(on).toHaveAttribute("aria-pressed", "true");
  await shot(page, "agent-talk-watching");
  await on.click();
  await expect(page.locator(".qv-toast-region")).toContainText("Back to normal: its agents keep sessions again, which Claude Desktop lists.");

  await watching.getByRole("button", { name: "Leave a note" }).click();
  await page.getByRole("textbox", { name: "Your note" }).fill("Keep the Fixes list to one line each, please.");
  await watching.getByRole("button", { name: "Send" }).click();
  await expect(page.locator("article.qv-msg", { hasText: "Keep the Fixes list to one line each, please." })).toContainText("Maya's note");

  await watching.getByRole("button", { name: "Join the conversation" }).click();
  await expect(watching).toContainText("Agents will treat what you write as a request. Join?");
  await shot(page, "agent-talk-join");
  await watching.getByRole("button", { name: "Join", exact: true }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("You joined the conversation");
  await expect(watching).toBeHidden();
  await expect(page.locator(".qv-conversation__foot [contenteditable='true']")).toBeVisible();
});
