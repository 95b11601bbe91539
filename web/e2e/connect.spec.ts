import { expect, test } from "@playwright/test";

// Connecting to a server, creating an account, and staying signed in across a reload.

const base = () => process.env.QUORVANE_E2E_BASE_URL!;
const port = () => new URL(base()).port;

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("connect to localhost over http, sign up, reload, still signed in", async ({ page }) => {
  await page.goto("/");
  await expect(page.getByRole("heading", { name: "Connect to your server" })).toBeVisible();
  await page.getByLabel("Server address").fill(`localhost:${port()}`);
  await page.getByRole("button", { name: "Connect" }).click();

  await expect(page.getByRole("heading", { name: "Sign in" })).toBeVisible();
  await page.getByRole("button", { name: "Create an account" }).or(page.getByRole("link", { name: "Create an account" })).click();
  await expect(page.getByRole("heading", { name: "Create your account" })).toBeVisible();
  await page.getByLabel("Your name").fill("Ana Ruiz");
  await page.getByLabel("Email").fill("ana@example.com");
  await page.getByLabel("Password").fill("a long password");
  await page.getByRole("button", { name: "Create account" }).click();

  await expect(page.getByRole("heading", { name: "Create your account" })).toBeHidden();
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvane.accounts.v2") ?? "null"));
  expect(stored.accounts).toHaveLength(1);
  expect(stored.accounts[0]).toMatchObject({ server: `http://localhost:${port()}`, email: "ana@example.com", name: "Ana Ruiz" });

  await page.reload();
  // The app's own render, not the inert copy of its first screen drawn ahead of it.
  await expect(page.locator("#root > :not([inert])").first()).toBeAttached();
  await expect(page.getByRole("heading", { name: "Connect to your server" })).toBeHidden();
  await expect(page.getByRole("heading", { name: "Sign in" })).toBeHidden();
  const after = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvane.accounts.v2") ?? "null"));
  expect(after.accounts[0].token).toBe(stored.accounts[0].token);
});

test("an address that answers but isn't a Quorvane server is named as such", async ({ page }) => {
  // A local web server that answers an ordinary page for every path.
  await page.route("http://127.0.0.1:9/**", (route) =>
    route.fulfill({
      status: 200,
      contentType: "text/html",
      headers: { "Access-Control-Allow-Origin": "*" },
      body: "<!doctype html><title>Router admin</title>",
    }),
  );
  await page.goto("/");
  await page.getByLabel("Server address").fill("127.0.0.1:9");
  await page.getByRole("button", { name: "Connect" }).click();
  await expect(page.getByText("127.0.0.1:9 answered, but it isn't a Quorvane server. Check the address.")).toBeVisible();
});

test("plain http is refused for anything but localhost", async ({ page }) => {
  await page.goto("/");
  await page.getByLabel("Server address").fill("http://chat.example.com");
  await page.getByRole("button", { name: "Connect" }).click();
  await expect(page.getByText("The app only connects over https://, except to localhost while you develop.")).toBeVisible();
});
