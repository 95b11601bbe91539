import { expect, test, type Page } from "@playwright/test";

test("the interface loads from the devserver", async ({ page }) => {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto("/");
  await expect(page).toHaveTitle("Quorvane");
  // The app's own render, not the inert copy of its first screen drawn ahead of it.
  await expect(page.locator("#root > :not([inert])").first()).toBeAttached();
  expect(errors).toEqual([]);
});

test("unknown paths outside /api fall back to the interface", async ({ page }) => {
  await page.goto("/some/deep/link");
  await expect(page).toHaveTitle("Quorvane");
});

/** Where each part of the connect screen lies, once nothing on it moves any more. */
async function layout(page: Page) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
  return page.evaluate(() =>
    [".qv-screen__intro", ".qv-wordmark", ".qv-screen__tagline", ".qv-auth__title", ".qv-input", ".qv-field__hint", ".qv-btn"].map(
      (selector) => {
        const box = document.querySelector(selector)!.getBoundingClientRect();
        return [selector, Math.round(box.x), Math.round(box.y), Math.round(box.width), Math.round(box.height)];
      },
    ),
  );
}

/** The form's entrance: when it began on the timeline, or null when none runs. */
function entrance(page: Page) {
  return page.evaluate(() => {
    const rise = document.getAnimations().find((a) => a instanceof CSSAnimation && a.animationName === "qv-auth-in");
    return rise ? Math.round(Number(rise.startTime)) : null;
  });
}

/** Opens the page with the app's script held back; `release` lets it load. */
async function openWithScriptHeld(page: Page) {
  let release = () => {};
  const held = new Promise<void>((done) => (release = done));
  await page.route(/\/assets\/main-[^/]+\.js$/, async (route) => {
    await held;
    await route.continue();
  });
  await page.goto("/", { waitUntil: "commit" });
  const copy = page.locator("#root > .qv-screen");
  await expect(copy).toHaveAttribute("inert", "");
  await expect(copy.locator("h1")).toHaveText("Connect to your server");
  await page.evaluate(() => document.fonts.ready);
  return release;
}

async function appHasTakenOver(page: Page) {
  await expect(page.getByLabel("Server address")).toBeFocused();
  await expect(page.locator("#root [inert]")).toHaveCount(0);
  await expect(page.locator("#root > .qv-screen")).toHaveCount(1);
}

test("the connect screen shows before the app's script has run; the app takes over during its entrance and it carries on", async ({ page }) => {
  // Slowed a hundredfold, the form's entrance is still under way when the app takes over, even
  // on a busy machine where the script takes seconds to arrive.
  const devtools = await page.context().newCDPSession(page);
  await devtools.send("Animation.enable");
  await devtools.send("Animation.setPlaybackRate", { playbackRate: 0.01 });
  const release = await openWithScriptHeld(page);
  const began = await entrance(page);
  expect(began).not.toBeNull();

  release();
  await appHasTakenOver(page);
  expect(await entrance(page)).toBe(began);
});

test("an app that takes over after the entrance shows the connect screen as it was", async ({ page }) => {
  const release = await openWithScriptHeld(page);
  const before = await layout(page);
  expect(await entrance(page)).toBeNull();

  release();
  await appHasTakenOver(page);
  // The form's entrance doesn't start again.
  expect(await entrance(page)).toBeNull();
  expect(await layout(page)).toEqual(before);
});
