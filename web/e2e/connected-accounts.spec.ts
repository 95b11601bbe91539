import { expect, test } from "@playwright/test";
import { signIn } from "./support";

// A person links their own GitHub account from their profile; GitHub's sign-in page is stood in
// by a test control, and outside pages never load.

test.beforeEach(async ({ request, context }) => {
  await request.post("/api/_test/reset");
  await context.route(/^https:\/\/(github\.com|bitbucket\.org)\//, (route) => route.fulfill({ status: 200, contentType: "text/html", body: "<p>Outside page</p>" }));
});

test("Theo connects GitHub in his profile", async ({ page, request }) => {
  test.setTimeout(90_000);
  await signIn(page, "theo@example.com");
  await page.keyboard.press("Control+,");
  const github = page.getByRole("region", { name: "GitHub" });
  await expect(github.getByText("Not connected")).toBeVisible();
  await expect(page.getByRole("region", { name: "Bitbucket" }).getByText("Let the workspace owner connect Bitbucket first.")).toBeVisible();

  await github.getByRole("button", { name: "Connect GitHub" }).click();
  await expect(github.getByText("Finish signing in in your browser, then come back here.")).toBeVisible();
  const finished = await request.post("/api/_test/github/sign-in", { data: { email: "theo@example.com", login: "theo" } });
  expect(finished.ok()).toBe(true);
  await expect(page.getByText("Connected as @theo")).toBeVisible({ timeout: 15_000 });
  await expect(github.getByText("@theo", { exact: true })).toBeVisible();
  await expect(github.getByRole("switch", { name: /Act as me/ })).toBeChecked();

  await github.getByRole("button", { name: "Disconnect" }).click();
  await expect(page.getByText("Disconnected from GitHub")).toBeVisible();
  await expect(github.getByText("Not connected")).toBeVisible();
});
