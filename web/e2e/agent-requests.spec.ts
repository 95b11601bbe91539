import { expect, test } from "@playwright/test";
import { openRoom, signIn } from "./support";

// What agents ask for while they work, as their owner meets it in a room: a capability to allow,
// and a check-back that wakes the agent in the same place.

test.describe.configure({ timeout: 90_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("Maya allows what Scout asks for from its card, and Scout tries again", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "general");
  const asked = await request.post("/api/_test/agents/ask", {
    data: { kind: "capability", capability: "permission", agent: "scout", room: "general", what: "Running the test suite", rule: "Bash(npm test:*)" },
  });
  expect(asked.ok()).toBe(true);

  const card = page.getByRole("group", { name: "Scout asks to be allowed something" });
  await expect(card).toBeVisible();
  await expect(card).toContainText("Running the test suite");
  await expect(card.locator("code")).toHaveText("Bash(npm test:*)");
  await card.getByRole("button", { name: "Allow always" }).click();
  await expect(card).toContainText("Allowed Bash(npm test:*) · Maya");
  await expect(card).toHaveClass(/qv-askcard--done/);
  await card.getByRole("button", { name: "Try again" }).click();
  await expect(page.getByText("Scout is trying again")).toBeVisible();
  await expect(card.getByRole("button", { name: "Try again" })).toHaveCount(0);
});

test("Scout's check-back waits in the room, then wakes and answers there", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "general");
  const asked = await request.post("/api/_test/agents/ask", { data: { kind: "followup", agent: "scout", room: "general", inSeconds: 3600, note: "See whether the deploy finished." } });
  const { followupId } = (await asked.json()) as { followupId: string };
  const line = page.locator(".qv-followup").last();
  await expect(line).toContainText(/Scout will check back today at|Scout will check back tomorrow at/);
  await expect(line).toContainText("See whether the deploy finished.");
  await expect(line.getByRole("button", { name: "Cancel" })).toBeVisible();

  await request.post("/api/_test/followups/fire", { data: { followupId } });
  await expect(line).toContainText(/Scout checked back/);
  await expect(page.locator("article.qv-msg", { hasText: "Checking back as promised: See whether the deploy finished." })).toBeVisible();
});

test("Maya lets Theo's request through Scout reach the docs, sees it under Sharing and takes it back", async ({ page }) => {
  await signIn(page);
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("button", { name: /^Activity/ }).click();
  await page.getByRole("tablist", { name: "Activity lists" }).getByRole("tab", { name: /Agents/ }).click();
  const ask = page.getByRole("group", { name: "Theo Park asks through Scout" });
  await expect(ask).toContainText("Can Scout update the docs folder for me?");
  await ask.getByRole("button", { name: "Allow", exact: true }).click();
  await expect(page.getByText("Allowed. Scout carries on for Theo.")).toBeVisible();
  await expect(ask).toHaveCount(0);

  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await page.getByRole("tab", { name: /Sharing/ }).click();
  const given = page.locator(".qv-owneraccess__grant");
  await expect(given).toContainText("Theo Park: edit access to ~/code/harbor/docs and npm run docs");
  await expect(given).toContainText("For one request · given");
  await given.getByRole("button", { name: "Take back" }).click();
  await expect(page.getByText("Taken back from Theo")).toBeVisible();
  await expect(page.getByText("Nothing yet. When someone it's shared with needs more, it asks you.")).toBeVisible();
});
