import { expect, test, type Page } from "@playwright/test";
import { openRoom, signIn, switchFeaturesOff } from "./support";

// A project from the Work view: made with a key, Theo and Scout; its Overview links #design, takes a
// repository by its address and lets merges move tasks to Done; Theo finds it on his Projects page.
// Scout proposes an automation, which Maya saves from its card.

test.describe.configure({ timeout: 180_000 });

const shot = (page: Page, name: string) => (process.env.QV_SHOTS ? page.screenshot({ path: `${process.env.QV_SHOTS}/${name}.png` }) : Promise.resolve());

async function pick(page: Page, select: string, option: string | RegExp) {
  await page.getByRole("button", { name: select, exact: true }).click();
  await page.getByRole("option", { name: option }).first().click();
}

test("a new project with a key, Theo and Scout is linked, given a repository and Git rules, and Theo sees it", async ({ page, request, browser }) => {
  await request.post("/api/_test/reset");
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Work/ }).click();
  await page.getByRole("button", { name: /^Projects/ }).click();
  await page.getByRole("button", { name: "New project" }).click();

  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByLabel("Project name").fill("Harbor site");
  await dialog.getByRole("textbox", { name: "What it's for" }).fill("The public site and its docs.");
  await pick(page, "Add someone to the project", "Theo Park");
  await pick(page, "Add an agent to the project", "Scout");
  await dialog.getByLabel("The project's key, two to five letters").fill("hs-1x");
  await expect(dialog.getByLabel("The project's key, two to five letters")).toHaveValue("HS1X");
  await dialog.getByLabel("The project's key, two to five letters").fill("site");
  await expect(dialog.getByText("SITE-1, SITE-2, SITE-3…")).toBeVisible();
  await shot(page, "new-project");
  await dialog.getByRole("button", { name: "Create project" }).click();
  await expect(dialog).toBeHidden();

  const view = page.locator("section.w1-view");
  await expect(view.locator(".w1-project__name")).toContainText("Harbor site");
  await view.getByRole("tab", { name: "Overview" }).click();
  const people = view.getByRole("region", { name: "People" });
  await expect(people.getByText("Theo Park")).toBeVisible();
  await expect(view.getByRole("region", { name: "Agents" }).getByText("Scout", { exact: true })).toBeVisible();

  await pick(page, "Link a room", "#design");
  await expect(page.getByText("Tasks made in #design now land in Harbor site, unless it's linked to another project too.")).toBeVisible();
  const rooms = view.getByRole("region", { name: "Rooms" });
  await expect(rooms.getByRole("button", { name: "#design", exact: true })).toBeVisible();

  const repositories = view.getByRole("region", { name: "Repositories" });
  await repositories.getByRole("button", { name: "Paste an address" }).click();
  await repositories.getByLabel("Repository address").fill("https://github.com/acme/site");
  await repositories.getByRole("button", { name: "Add", exact: true }).click();
  await expect(repositories.getByRole("button", { name: "github.com/acme/site", exact: true })).toBeVisible();
  await expect(repositories.getByLabel("Repository address")).toHaveValue("");

  const git = view.getByRole("region", { name: "Git moves tasks" });
  await expect(git.getByText("0 move a task")).toBeVisible();
  await git.getByRole("button", { name: "Configure" }).click();
  const sheet = page.getByRole("dialog", { name: "Git moves tasks in Harbor site" });
  await pick(page, "It merges: the task moves to", "Done");
  await expect(git.getByText("1 move a task")).toBeVisible();
  await shot(page, "git-sheet");
  await sheet.getByRole("button", { name: "Close", exact: true }).click();
  await expect(sheet).toBeHidden();
  await shot(page, "project-overview");

  // Scout proposes an automation in #general; Maya saves it from its card.
  await request.post("/api/_test/automations/propose", { data: { agent: "scout", room: "general" } });
  await openRoom(page, "general");
  await page.locator(".qv-msg, article, li, div", { hasText: "I can do this every weekday: here's an automation for it." }).getByRole("button", { name: /^Open thread, 1 reply/ }).last().click();
  const card = page.getByRole("group", { name: "Proposed automation: Morning digest" });
  await card.getByRole("button", { name: "Review and save" }).click();
  const editor = page.locator(".qv-modal").last();
  await editor.getByRole("button", { name: "Review" }).click();
  await page.locator(".qv-modal", { hasText: "Review" }).getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByRole("heading", { name: "Morning digest", level: 3 })).toBeVisible();
  await openRoom(page, "general");
  await page.locator(".qv-msg, article, li, div", { hasText: "I can do this every weekday: here's an automation for it." }).getByRole("button", { name: /^Open thread, 1 reply/ }).last().click();
  await expect(page.getByRole("group", { name: "Proposed automation: Morning digest" }).getByText("Saved by Maya Chen.")).toBeVisible();

  // Theo, on a server without the task views, finds it on his Projects page.
  await switchFeaturesOff(request, "work-one");
  const theoContext = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const theo = await theoContext.newPage();
  await signIn(theo, "theo@example.com");
  const projectsEntry = theo.locator(".qv-hallway button.qv-navitem", { hasText: /^Projects$/ });
  if (!(await projectsEntry.isVisible())) await theo.locator(".qv-hallway").getByRole("button", { name: /^More/ }).click();
  await projectsEntry.click();
  const list = theo.getByRole("navigation", { name: "Projects" });
  await list.getByRole("button", { name: /Harbor site/ }).click();
  await expect(theo.locator(".pj-detail h3")).toHaveText("Harbor site");
  await expect(theo.getByText("You're a member", { exact: false })).toBeVisible();
  await shot(theo, "projects-page");
  await theoContext.close();
});
