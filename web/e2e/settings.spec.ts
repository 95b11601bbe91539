import { expect, test, type Page } from "@playwright/test";
import { base, signIn } from "./support";

// Settings against the devserver: opening and searching, the look applied everywhere and before the
// first paint, the drawer, and an owner setting up storage and e-mail while a member only reads.

// Each flow signs in more than once on a shared machine: give them room.
test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const root = (page: Page) =>
  page.evaluate(() => ({
    theme: document.documentElement.getAttribute("data-theme"),
    colorTheme: document.documentElement.getAttribute("data-color-theme"),
    ts: document.documentElement.style.getPropertyValue("--ts"),
  }));

async function openSettings(page: Page) {
  await page.keyboard.press("Control+,");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
}

async function searchAndPick(page: Page, query: string, entry: string) {
  await page.getByRole("searchbox", { name: "Search settings" }).fill(query);
  await page.locator(".st-nav__results .st-navitem", { hasText: entry }).first().click();
}

test("the look chosen in Settings applies here, in a second page and before the script after a reload", async ({ page, context }) => {
  await signIn(page);
  await openSettings(page);
  await searchAndPick(page, "dark", "Appearance");
  await expect(page.getByRole("heading", { name: "Appearance", level: 2 })).toBeVisible();

  const second = await context.newPage();
  await second.goto("/");
  await expect(second.locator(".qv-frame")).toBeVisible();

  await page.getByRole("radiogroup", { name: "Colour mode" }).getByRole("radio", { name: "Dark" }).click();
  await page.getByRole("radio", { name: "Plum" }).click();
  await page.locator("body").click({ position: { x: 600, y: 10 } });
  await page.keyboard.press("Control+=");
  const look = { theme: "dark", colorTheme: "plum", ts: "1.125" };
  await expect.poll(() => root(page)).toEqual(look);
  await expect.poll(() => root(second)).toEqual(look);

  // At "interactive" only the pre-paint script has run; the interface's module script comes after.
  await second.addInitScript(() => {
    document.addEventListener("readystatechange", () => {
      if (document.readyState !== "interactive") return;
      const el = document.documentElement;
      (window as unknown as { early: unknown }).early = {
        theme: el.getAttribute("data-theme"),
        colorTheme: el.getAttribute("data-color-theme"),
        ts: el.style.getPropertyValue("--ts"),
        themeCss: Boolean(document.getElementById("qv-color-theme")?.textContent),
        // The app's own render, not the inert copy of its first screen drawn ahead of it.
        app: Boolean(document.querySelector("#root > :not([inert])")),
      };
    });
  });
  await second.reload();
  await expect(second.locator(".qv-frame")).toBeVisible();
  expect(await second.evaluate(() => (window as unknown as { early: unknown }).early)).toEqual({ ...look, themeCss: true, app: false });
  await second.close();

  await page.setViewportSize({ width: 859, height: 800 });
  await expect(page.locator(".st")).toHaveClass(/st--drawer/);
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeHidden();
  await page.getByRole("button", { name: "Show all settings" }).click();
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeHidden();
  await expect(page.locator(".st")).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(page.locator(".st")).toHaveCount(0);
  await expect(page.locator(".qv-frame")).toBeVisible();
});

test("an owner turns on storage and tests e-mail; a member only reads", async ({ page, request, browser }) => {
  await signIn(page);
  await openSettings(page);
  await searchAndPick(page, "email", "Storage & email");
  const email = page.locator('[data-settings-part="workspace:email"]');
  await expect(email).toHaveClass(/st-found/);
  await expect(page.getByRole("heading", { name: /^File storage/ })).toBeVisible();

  await page.getByRole("button", { name: "Use your own bucket" }).click();
  await page.getByRole("button", { name: "MinIO" }).click();
  await expect(page.getByText(/^MinIO: Self-hosted stores usually need path-style URLs\./)).toBeVisible();
  await expect(page.getByLabel("Endpoint")).toHaveValue(/^http:\/\/.+:9000$/);
  await expect(page.getByRole("switch", { name: /Path-style URLs/ })).toBeChecked();
  await page.getByLabel("Bucket", { exact: true }).fill("team-files");
  await page.getByLabel("Access key ID").fill("AKIA-DEMO");
  const save = page.getByRole("button", { name: "Turn on file storage" });
  await expect(save).toBeDisabled();
  await page.getByLabel("Secret access key").fill("minio-secret");
  await save.click();
  await expect(page.getByText("File storage is on. Everyone can attach files now.")).toBeVisible();
  await expect(page.getByRole("heading", { name: "Bucket", level: 3 })).toBeVisible();

  // Saving again with the secret left empty keeps the saved one and sends none.
  await page.getByRole("button", { name: "Edit" }).click();
  await expect(page.getByLabel("Secret access key")).toHaveAttribute("placeholder", "••••••••••••");
  await page.getByLabel("Region", { exact: true }).fill("eu-central-1");
  await page.getByRole("button", { name: "Save changes" }).click();
  await expect(page.getByText("eu-central-1")).toBeVisible();
  const saves = (await (await request.get("/api/_test/settings-saves")).json()) as { kind: string; fields: string[] }[];
  expect(saves.map((s) => s.fields.includes("secretAccessKey"))).toEqual([true, false]);

  await page.getByRole("button", { name: "Send me a test" }).click();
  await expect(page.getByText("Test email sent to maya@example.com")).toBeVisible();
  const outbox = (await (await request.get("/api/_test/outbox")).json()) as { to: string }[];
  expect(outbox.map((m) => m.to)).toEqual(["maya@example.com"]);

  const other = await browser.newContext({ baseURL: base() });
  const theo = await other.newPage();
  await signIn(theo, "theo@example.com");
  await openSettings(theo);
  await theo.getByRole("button", { name: "Storage & email" }).click();
  await expect(theo.getByText("Only workspace owners can change this.").first()).toBeVisible();
  await expect(theo.getByRole("button", { name: "Use your own bucket" })).toHaveCount(0);
  await other.close();
});
