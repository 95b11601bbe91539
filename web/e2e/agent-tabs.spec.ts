import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// An agent's page as a teammate who doesn't manage it (Maya on Theo's Quill) and as its owner
// (Maya on Scout): the Memory tab for everyone, Usage for those who manage it, the tab markers,
// common tools, the chat's way to the agent's memory, and the guide of a workspace without agents.

test.describe.configure({ timeout: 240_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const shots = process.env.QUORVANE_E2E_SHOTS;
const shot = (page: Page, name: string) => (shots ? page.screenshot({ path: `${shots}/${name}.png` }) : Promise.resolve());

async function openAgent(page: Page, name: string) {
  await page.keyboard.press("Control+,");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: new RegExp(name) }).click();
  await expect(page.locator(".ag-who")).toContainText(name);
}

const tab = (page: Page, name: RegExp) => page.getByRole("tab", { name });

test("a teammate reads what Quill remembers and flags a memory; Usage stays its managers'", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openAgent(page, "Quill");
  await expect(tab(page, /^Overview/)).toBeVisible();
  await expect(tab(page, /^Usage/)).toHaveCount(0);
  await expect(tab(page, /^Memory\s*\d+/)).toBeVisible();

  await tab(page, /^Memory/).click();
  await expect(page.getByText("You see what you could read yourself.", { exact: false })).toBeVisible();
  const row = page.locator(".mv-row", { hasText: "Release notes start with what people will notice." });
  await expect(row).toBeVisible();
  await expect(row.getByRole("button", { name: "Fix" })).toHaveCount(0);
  await row.getByRole("button", { name: "Flag it" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText(/Flagged\. .+ will see it needs a check\./);
  await expect(row).toContainText("Flagged by");
  await shot(page, "agent-tabs-teammate-memory");
});

test("Scout's owner: the tab markers, its Usage, common tools, and All of Scout's memory from the chat", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await openAgent(page, "Scout");
  await expect(tab(page, /^Memory\s*\d+/)).toBeVisible();

  await tab(page, /^Usage/).click();
  await expect(page.getByText("What Scout's runs used, whoever asked: time, tokens and cost, and its budgets.")).toBeVisible();
  await expect(page.getByRole("button", { name: "Add a budget" })).toBeVisible();
  await shot(page, "agent-tabs-usage");

  await tab(page, /^What it can do/).click();
  await expect(page.getByText("Common tools", { exact: true })).toBeVisible();
  await page.getByRole("button", { name: "jq", exact: true }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("Scout runs jq without asking");
  await expect(page.getByRole("button", { name: "jq", exact: true })).toHaveCount(0);
  await expect(page.locator(".ag-code", { hasText: "Bash(jq:*)" })).toBeVisible();
  await page.getByText("Common tools", { exact: true }).scrollIntoViewIfNeeded();
  await shot(page, "agent-tabs-common-tools");

  // From the chat's memory panel to the whole memory.
  await tab(page, /^Overview/).click();
  await page.keyboard.press("Escape");
  await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Scout/ }).first().click();
  await page.getByRole("button", { name: /^What Scout remembers here/ }).click();
  await page.getByRole("button", { name: "All of Scout's memory" }).click();
  await expect(tab(page, /^Memory/)).toHaveAttribute("aria-selected", "true");
  await expect(page.getByRole("tablist", { name: "Memory views" })).toBeVisible();
});

test("a workspace without agents shows the first-agent guide with what it looks like", async ({ page }) => {
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  await page.locator(".qv-hallway").getByRole("button", { name: /^Harbor Lab/ }).click();
  await page.getByRole("menu", { name: "Workspaces" }).getByRole("menuitemradio", { name: /Weekend Projects/ }).click();
  await expect(page.locator(".qv-hallway")).toContainText("Weekend Projects");
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await expect(page.getByText("No agents yet.")).toBeVisible();
  const preview = page.locator(".ag-guide__preview");
  await expect(preview).toHaveAttribute("aria-hidden", "true");
  await expect(preview).toContainText("compare three hosting options for our API");
  await expect(preview).toContainText("Reading docker-compose.prod.yml");
  await expect(preview).toContainText("the VPS. Our compose file already runs there unchanged.");
  await preview.scrollIntoViewIfNeeded();
  await shot(page, "agent-tabs-first-agent-guide");
});
