import { expect, test, type APIRequestContext } from "@playwright/test";

// Signing in with an existing account, and what a revoked token does when two servers are signed in.

const base = () => process.env.QUORVANE_E2E_BASE_URL!;
const port = () => new URL(base()).port;
const demoEmail = () => process.env.QUORVANE_E2E_DEMO_EMAIL ?? "maya@example.com";
const demoPassword = () => process.env.QUORVANE_E2E_DEMO_PASSWORD ?? "harbor-lab-demo";

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function signInByApi(request: APIRequestContext, email: string) {
  const answer = await request.post("/api/auth/login", { data: { email, password: demoPassword() } });
  expect(answer.ok()).toBe(true);
  const { token, me } = await answer.json();
  return { token: token as string, userId: me.user.id as string, name: me.user.name as string, email };
}

test("from an empty profile to the signed-in workspace", async ({ page }) => {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto("/");
  await page.getByLabel("Server address").fill(`localhost:${port()}`);
  await page.getByRole("button", { name: "Connect" }).click();

  await expect(page.getByRole("heading", { name: "Sign in" })).toBeVisible();
  await expect(page.getByText(`localhost:${port()}`)).toBeVisible();
  await page.getByLabel("Email").fill(demoEmail());
  await page.getByLabel("Password").fill("not the password");
  await page.getByRole("button", { name: "Sign in" }).click();
  await expect(page.getByRole("alert")).toContainText("don't match");

  await page.getByLabel("Password").fill(demoPassword());
  await page.getByRole("button", { name: "Sign in" }).click();
  await expect(page.locator(".qv-main")).toBeVisible();

  await page.reload();
  await expect(page.locator(".qv-main")).toBeVisible();
  expect(errors).toEqual([]);
});

test("a revoked token brings up that server's sign-in while the other server's account survives", async ({ page, request }) => {
  // Two servers: the same devserver under two addresses, signed in as two people.
  const survivor = `http://127.0.0.1:${port()}`;
  const revoked = `http://localhost:${port()}`;
  const theo = await signInByApi(request, "theo@example.com");
  const maya = await signInByApi(request, demoEmail());
  await page.goto("/");
  await page.evaluate(
    (state) => localStorage.setItem("quorvane.accounts.v2", JSON.stringify(state)),
    {
      accounts: [
        { server: survivor, ...theo },
        { server: revoked, ...maya },
      ],
      active: { server: revoked, workspaceId: null },
      pendingServer: null,
    },
  );
  await page.reload();
  await expect(page.locator(".qv-main")).toBeVisible();

  await request.post("/api/_test/revoke-token", { data: { email: demoEmail() } });
  await page.reload();

  await expect(page.getByRole("heading", { name: "Sign in" })).toBeVisible();
  await expect(page.getByText(`localhost:${port()}`)).toBeVisible();
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvane.accounts.v2") ?? "null"));
  expect(stored.accounts.map((a: { server: string }) => a.server)).toEqual([survivor]);

  await page.getByRole("button", { name: "Cancel" }).click();
  await expect(page.locator(".qv-main")).toBeVisible();
});
