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
