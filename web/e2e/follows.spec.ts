import { expect, test } from "@playwright/test";
import { openRoom, signIn } from "./support";

// A room's Follows tab: #general follows Linear's ENG team, hears what Linear sends, and keeps at
// least one kind of event.

test.setTimeout(60_000);

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("#general follows ENG in its details, turns away a badly signed Linear event and can't turn off its last family", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "general");
  await page.getByRole("button", { name: "Room options" }).click();
  await page.getByRole("menuitem", { name: "Room details…" }).click();
  await page.getByRole("tab", { name: "Follows" }).click();
  await expect(page.getByRole("tab", { name: /Linear/ })).toHaveAttribute("aria-selected", "true");

  const follow = page.getByRole("group", { name: "Linear: ENG" });
  await expect(follow).toBeVisible();
  const families = follow.getByRole("group", { name: "What this room hears about" });
  await families.getByRole("button", { name: "Comments" }).click();
  await expect(families.getByRole("button", { name: "Comments" })).toHaveAttribute("aria-pressed", "false");
  await families.getByRole("button", { name: "Project updates" }).click();
  await expect(families.getByRole("button", { name: "Project updates" })).toHaveAttribute("aria-pressed", "false");
  await families.getByRole("button", { name: "Issues" }).click();
  await expect(page.getByText("Follow at least one thing here, or unfollow the team.")).toBeVisible();
  await expect(families.getByRole("button", { name: "Issues" })).toHaveAttribute("aria-pressed", "true");

  await page.getByLabel("Linear team to follow").fill("ops");
  await page.getByRole("button", { name: "Follow", exact: true }).click();
  await expect(page.getByRole("group", { name: "Linear: OPS" })).toBeVisible();
  await page.keyboard.press("Escape");

  const refused = await request.post("/api/_test/feeds/linear/deliver", { data: { secret: "wrong", scope: "ENG", title: "ENG-12 moved to Done" } });
  expect(await refused.json()).toEqual({ delivered: false });
});

test("#general follows a repository the app reaches and saves its branches", async ({ page }) => {
  await signIn(page);
  await openRoom(page, "general");
  await page.getByRole("button", { name: "Room options" }).click();
  await page.getByRole("menuitem", { name: "Room details…" }).click();
  await page.getByRole("tab", { name: "GitHub" }).click();
  await expect(page.getByText("This room doesn't follow any repository yet.")).toBeVisible();
  await page.getByRole("button", { name: "Repository to follow" }).click();
  await page.getByRole("option", { name: "acme/api" }).click();
  await page.getByRole("button", { name: "Follow", exact: true }).click();
  const row = page.getByRole("group", { name: "acme/api" });
  await expect(row).toBeVisible();
  await row.getByLabel("Branches for commits and workflow runs").fill("main, release/*");
  await row.getByLabel("Branches for commits and workflow runs").press("Enter");
  await row.getByRole("button", { name: "Issues" }).click();
  await expect(row.getByRole("button", { name: "Issues" })).toHaveAttribute("aria-pressed", "false");
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Room options" }).click();
  await page.getByRole("menuitem", { name: "Room details…" }).click();
  await page.getByRole("tab", { name: "GitHub" }).click();
  await expect(page.getByRole("group", { name: "acme/api" }).getByLabel("Branches for commits and workflow runs")).toHaveValue("main, release/*");
});
