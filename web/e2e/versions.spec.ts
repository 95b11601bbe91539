import { expect, test, type APIRequestContext } from "@playwright/test";
import { signIn } from "./support";

// The app-versus-server notices in the sidebar and the page of an area the server lacks.

async function serverVersion(request: APIRequestContext, version: string) {
  expect((await request.put("/api/_test/server-version", { data: { version } })).ok()).toBe(true);
}

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

test("a patch-size difference is closed for this version and stays closed across a reload", async ({ page, request }) => {
  await serverVersion(request, "0.6.8");
  await signIn(page);
  const notice = page.locator(".up-notice--version");
  await expect(notice).toContainText("Harbor Lab's server needs an update");
  await expect(notice).not.toHaveClass(/up-notice--strong/);
  await notice.getByRole("button", { name: "Not for this version" }).click();
  await expect(notice).toHaveCount(0);
  await page.reload();
  await expect(page.locator(".qv-conn--online")).toBeVisible();
  await expect(page.locator(".up-notice--version")).toHaveCount(0);
});

test("a newer server offers the app's update; in a browser there is no download, and Later hides it until the next mount", async ({ page, request }) => {
  await serverVersion(request, "0.7.0");
  await page.route("**/quorvane/manifest.json", (route) => route.fulfill({ status: 404, body: "" }));
  await signIn(page);
  const notice = page.locator(".up-notice--version");
  await expect(notice.locator(".up-notice__title")).toHaveText("Quorvane 0.7.0 is available");
  await expect(notice).toHaveClass(/up-notice--strong/);
  await expect(notice).toContainText("Installed: 0.6.9 · Server: 0.7.0");
  await notice.getByRole("button", { name: "Update" }).click();
  await expect(notice).toContainText("No download for this computer yet. Ask whoever runs your Quorvane server.");
  await notice.getByRole("button", { name: "Later" }).click();
  await expect(notice).toHaveCount(0);
  await page.reload();
  await expect(page.locator(".up-notice--version .up-notice__title")).toHaveText("Quorvane 0.7.0 is available");
});

test("without the knowledge feature the muted entry opens the needs-newer-server page", async ({ browser, request }) => {
  test.setTimeout(90_000);
  await serverVersion(request, "0.6.5");
  await request.put("/api/_test/features", { data: { features: ["inbox"] } });

  for (const [email, owner] of [["maya@example.com", true], ["theo@example.com", false]] as const) {
    const page = await (await browser.newContext()).newPage();
    await signIn(page, email);
    await page.locator(".qv-hallway button.qv-navitem", { hasText: "Knowledge" }).click();
    const section = page.getByRole("region", { name: "Knowledge" });
    await expect(section.getByRole("heading", { name: "Knowledge needs a newer Quorvane server" })).toBeVisible();
    await expect(section).toContainText("Not on this server yet");
    await expect(section).toContainText("server is older than this app (it runs Quorvane 0.6.5)");
    if (owner) {
      await expect(section).toContainText("docker compose pull && docker compose up -d");
      await expect(section).not.toContainText("Ask a workspace owner to update the server.");
    } else {
      await expect(section).toContainText("Ask a workspace owner to update the server.");
      await expect(section).not.toContainText("docker compose pull");
    }
    await page.context().close();
  }
});

test("a server as new as the app, or newer, without an optional feature isn't called older", async ({ browser, request }) => {
  test.setTimeout(90_000);
  await request.put("/api/_test/features", { data: { features: ["inbox"] } });
  for (const version of ["0.6.9", "0.8.0"]) {
    await serverVersion(request, version);
    const page = await (await browser.newContext()).newPage();
    await signIn(page);
    const entry = page.locator(".qv-hallway button.qv-navitem", { hasText: "Knowledge" });
    await expect(entry).toHaveAttribute("title", "Knowledge is off on this server");
    await expect(entry.locator(".up-entry__hint")).toHaveText("Off");
    await entry.click();
    const section = page.getByRole("region", { name: "Knowledge" });
    await expect(section.getByRole("heading", { name: "Knowledge is off on this server" })).toBeVisible();
    await expect(section).toContainText(`runs Quorvane ${version}, as new as this app or newer, but doesn't offer Knowledge.`);
    await expect(section).not.toContainText("older than this app");
    await expect(section).not.toContainText("docker compose pull");
    if (process.env.QV_SHOTS) await page.screenshot({ path: `${process.env.QV_SHOTS}/feature-off-${version}.png` });
    // Nor is its owner told that updating it adds what it lacks.
    await page.keyboard.press("Control+,");
    await page.getByRole("complementary", { name: "Settings" }).getByRole("button", { name: /^Overview/ }).click();
    await expect(page.getByRole("region", { name: "Workspace profile" })).toBeVisible();
    await expect(page.getByRole("region", { name: "Server update available" })).toHaveCount(0);
    await page.context().close();
  }
});
