import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// Knowledge: reading and writing pages with links, a conflict between two editors, history, proposals,
// fact reviews and held items.

const shot = (page: Page, name: string) => (process.env.QV_SHOTS ? page.screenshot({ path: `${process.env.QV_SHOTS}/${name}.png` }) : Promise.resolve());

async function openKnowledge(page: Page) {
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Knowledge/ }).click();
  await expect(page.locator(".qv-kbview .qv-paneheader h2")).toHaveText("Knowledge");
}

// Two people and several round trips each: longer than the default allowance.
test.describe.configure({ timeout: 180_000 });

// Every flow starts from the demo workspace: another flow on this worker's server may have changed it.
test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

const list = (page: Page) => page.getByRole("navigation", { name: "Knowledge pages" });

test("two people edit a page: links, a heading, a conflict that keeps the draft, and history", async ({ page, browser }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openKnowledge(page);
  await expect(page.locator(".qv-kbdoc__head h1")).toHaveText("Start here");
  await shot(page, "index");

  // Theo starts editing the deploy page first.
  const theoContext = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const theo = await theoContext.newPage();
  await signIn(theo, "theo@example.com");
  await openKnowledge(theo);
  await list(theo).locator(".qv-kbrow", { hasText: "How we deploy" }).click();
  await theo.getByRole("button", { name: "Edit", exact: true }).click();
  await theo.getByRole("button", { name: "Markdown" }).click();
  await theo.getByLabel("Page text, in Markdown").fill("Every merge builds a candidate.\n\nTheo's version.");

  // Maya follows [[Deploys]] from the index and writes a heading and a link to a page not yet written.
  await page.locator(".kb-doc__body a", { hasText: "Deploys" }).click();
  await expect(page.locator(".qv-kbdoc__head h1")).toHaveText("How we deploy");
  await expect(page.getByText("v1 · Updated")).toBeVisible();
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  const doc = page.locator(".kb-editor__doc");
  await doc.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: /^Heading 2/ }).click();
  await page.keyboard.type("Rollbacks");
  await page.keyboard.press("Enter");
  await page.keyboard.type("Practise it in the [[Rollback drill]].");
  await expect(page.getByText("Saving makes version 2.")).toBeVisible();
  await shot(page, "editing");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByText("v2 · Updated")).toBeVisible();
  await expect(page.locator(".kb-doc__body h2", { hasText: "Rollbacks" })).toBeVisible();
  await expect(page.locator(".kb-doc__body a", { hasText: "Rollback drill" })).toHaveAttribute("href", "#kb-new:Rollback%20drill");

  // Theo's older draft meets the newer version: his text stays and can be copied.
  await theo.getByRole("button", { name: "Save", exact: true }).click();
  const alert = theo.getByRole("alert").filter({ hasText: "saved version 2" });
  await expect(alert).toBeVisible();
  await expect(alert.getByRole("button", { name: "Copy my text" })).toBeVisible();
  await expect(theo.getByLabel("Page text, in Markdown")).toHaveValue(/Theo's version/);
  await shot(theo, "conflict");

  // Reloading shows Maya's version in the editor; Theo's text is set aside to add again, and nothing
  // is saved until he changes the newer version.
  await alert.getByRole("button", { name: "Reload the page" }).click();
  await expect(theo.getByText("Saving makes version 3.")).toBeVisible();
  await expect(theo.locator(".kb-editor__doc h2", { hasText: "Rollbacks" })).toBeVisible();
  await expect(theo.getByRole("textbox", { name: "Your earlier text" })).toHaveValue(/Theo's version/);
  await expect(theo.getByRole("button", { name: "Save", exact: true })).toBeDisabled();
  await shot(theo, "kept-aside");
  await theoContext.close();

  // History shows the change and brings version 1 back as version 3.
  await page.getByRole("button", { name: "History" }).click();
  const history = page.getByRole("dialog", { name: /History of How we deploy/ });
  await expect(history.getByRole("navigation", { name: "Versions" }).getByRole("button", { name: /v2/ })).toBeVisible();
  await expect(history.locator(".kb-diff__line--add", { hasText: "## Rollbacks" })).toBeVisible();
  await shot(page, "history");
  await history.getByRole("button", { name: /^v1/ }).click();
  await expect(history.getByText("The first version.")).toBeVisible();
  await history.getByRole("button", { name: "Restore v1" }).click();
  await expect(page.locator(".qv-toast", { hasText: "Version 1 is back, as version 3." })).toBeVisible();
  await expect(page.getByText("v3 · Updated")).toBeVisible();
  await expect(page.locator(".kb-doc__body h2", { hasText: "Rollbacks" })).toHaveCount(0);
});

test("a proposal approved with changes, a due fact reviewed, and a held item shared from its notice", async ({ page, request }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openKnowledge(page);

  const proposed = await request.post("/api/_test/knowledge/propose", {
    data: { title: "Incident reviews", body: "Write one within two days.", summary: "Learned in #general" },
  });
  expect(proposed.ok()).toBe(true);
  const card = list(page).getByRole("button", { name: /proposed a new page, Incident reviews/ });
  await expect(card).toBeVisible();
  await shot(page, "waiting");
  await card.click();
  const dialog = page.getByRole("dialog", { name: "New page: Incident reviews" });
  await dialog.getByRole("button", { name: "Edit first" }).click();
  await dialog.getByRole("textbox", { name: "Title", exact: true }).fill("Incident reviews, written");
  await dialog.getByRole("button", { name: "Approve with my changes" }).click();
  await expect(page.locator(".qv-toast", { hasText: "Approved: the page is made." })).toBeVisible();
  await expect(page.locator(".qv-kbdoc__head h1")).toHaveText("Incident reviews, written");

  // A fact past its review period: checked again as changed, it leaves the due count.
  await list(page).getByRole("button", { name: "Review due" }).click();
  await list(page).locator(".qv-kbrow", { hasText: "How we deploy" }).click();
  const due = page.locator(".qv-kbfact--due");
  await expect(due).toHaveCount(1);
  await due.getByRole("button", { name: "Review", exact: true }).click();
  await due.getByText("It changed").click();
  await due.getByRole("textbox", { name: "What it is now" }).fill("Production deploys stop at 3pm on Fridays.");
  await due.getByRole("textbox", { name: "Evidence" }).fill("The release calendar");
  await shot(page, "review");
  await due.getByRole("button", { name: "Save and mark checked" }).click();
  await expect(page.locator(".qv-kbfact--due")).toHaveCount(0);
  await expect(page.getByText("Production deploys stop at 3pm on Fridays.")).toBeVisible();
  await expect(list(page).getByText("Every fact was checked recently.")).toBeVisible();

  // Scout holds something back for Maya; she shares it from the notice in her chat with Scout.
  const held = await request.post("/api/_test/knowledge/hold", { data: { title: "Release checklist", text: "Tag only after the smoke tests pass." } });
  expect(held.ok()).toBe(true);
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Scout/ }).first().click();
  const notice = page.getByRole("group", { name: "Knowledge waiting for you to share" }).filter({ hasText: "Release checklist" });
  await expect(notice).toBeVisible();
  await shot(page, "held");
  await notice.getByRole("button", { name: "Share" }).click();
  await expect(page.locator(".qv-toast", { hasText: "Sent to “Release checklist”'s reviewers" })).toBeVisible();
  await expect(page.getByText("Scout's proposal for “Release checklist” was shared")).toBeVisible();
});
