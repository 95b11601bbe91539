import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";
import { installWalk, reach, reloadSignedIn, settle } from "./walk";

// No control does nothing: every button and menu entry of the workspace frame, pressed from a fresh
// start, opens, changes or navigates to something on screen. The walk reads the page as it is, so
// it keeps holding as areas bring their controls back.

interface Scene {
  name: string;
  /**
   * Brings the page from the opened workspace to the scene's start, waiting up to `patience` for a
   * control to press: from a fresh load as long as a busy machine needs, after a press only briefly,
   * since a fresh load is always the way back.
   */
  setUp(page: Page, patience: number): Promise<void>;
}

const stageTitle = (page: Page) => page.locator(".qv-conversation .qv-paneheader h2");

const SCENES: Scene[] = [
  {
    name: "#general",
    setUp: async (page, patience) => {
      // Only a title already drawn is read: waiting for one that a press took away would only cost time.
      const title = (await stageTitle(page).count()) === 1 ? await stageTitle(page).textContent({ timeout: 1_000 }).catch(() => null) : null;
      if (title !== "general") {
        // A press that left the workspace (a new workspace's first-run flow) has no sidebar: fail soon, and start afresh.
        await page.locator(".qv-hallway button.qv-navitem", { hasText: /^general\d*$/ }).click({ timeout: patience });
      }
      await expect(stageTitle(page)).toHaveText("general");
    },
  },
  {
    name: "a thread in #general",
    setUp: async (page, patience) => {
      await SCENES[0]!.setUp(page, patience);
      const thread = page.getByRole("complementary", { name: "Thread" });
      if ((await thread.count()) === 0) await page.getByText(/^3 replies$/).click({ timeout: patience });
      await expect(thread.locator(".qv-msg").first()).toBeVisible();
    },
  },
];

const signature = (page: Page) => page.evaluate(() => window.qvWalk.signature());

/**
 * Whether the screen changed (or something opened) within `timeout`. A look that started in time
 * counts however long it takes: on a busy machine one look at a large screen can take a second.
 */
async function changedWithin(page: Page, timeout: number, opened: () => boolean) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (opened() || (await page.evaluate(() => window.qvWalk.changed()))) return true;
    if (Date.now() >= deadline) return false;
    await page.waitForTimeout(100);
  }
}

/** The walk is cut in parts that run side by side; each scene's own controls are shared out among them. */
const PARTS = 3;
test.describe.configure({ mode: "parallel" });

for (const [sceneIndex, target] of SCENES.entries()) {
  for (let part = 0; part < PARTS; part++) {
    test(`every button and menu entry of the frame opens, changes or goes somewhere: ${target.name}, part ${part + 1} of ${PARTS}`, async ({ page }) => {
      test.setTimeout(600_000);
      await walkScene(page, sceneIndex, part);
    });
  }
}

async function walkScene(page: Page, sceneIndex: number, part: number) {
  await page.addInitScript(installWalk);
  // A file chooser is something opened too; the test takes it, so no window of the system shows.
  let openings = 0;
  page.on("filechooser", () => void (openings += 1));
  // So is a new tab (a file opened or downloaded in a browser): counted, then closed.
  page.context().on("page", (opened) => {
    openings += 1;
    void opened.close().catch(() => undefined);
  });
  await signIn(page);
  const storage = await page.evaluate(() => JSON.stringify(localStorage));

  let baseline = "";
  const fresh = async (scene: Scene) => {
    // The device as it was after signing in, and the page loaded anew.
    await reloadSignedIn(page, storage);
    await scene.setUp(page, 15_000);
    await settle(page);
    baseline = await signature(page);
  };
  const reset = async (scene: Scene) => {
    for (let i = 0; i < 2; i++) await page.keyboard.press("Escape");
    const ok = await scene
      .setUp(page, 2_000)
      .then(() => true)
      .catch(() => false);
    if (ok) {
      await settle(page);
      if ((await signature(page)) === baseline) return;
    }
    await fresh(scene);
  };

  const pressed = new Set<string>();
  const idle: string[] = [];
  /**
   * Presses `path` in turn from the scene's start. What is on screen afterwards must differ from
   * before the first press: a menu entry that only closes its menu did nothing.
   */
  const check = async (scene: Scene, path: string[], triesLeft = 1): Promise<void> => {
    await reset(scene);
    const chosen = openings;
    for (const [at, step] of path.entries()) {
      const control = await reach(page, step);
      if (!control) return;
      if (at === 0) await page.evaluate(() => window.qvWalk.remember());
      // Something arriving meanwhile (an agent's answer to an earlier press) can close the menu
      // under the walk; the press is then tried once more from the start. A control that still
      // can't be pressed says which it is, instead of holding the walk until the test's time is up.
      const failure = await control.click({ timeout: 15_000 }).then(
        () => null,
        (error: Error) => error,
      );
      if (failure && triesLeft > 0) return check(scene, path, triesLeft - 1);
      if (failure) throw new Error(`${scene.name}: ${path.slice(0, at + 1).join(" › ")} could not be pressed: ${failure.message}`);
      await settle(page);
    }
    const changed = await changedWithin(page, 5_000, () => openings > chosen);
    if (!changed) idle.push(`${scene.name}: ${path.join(" › ")}`);
  };

  // Controls an earlier scene already shows are its walk's, not this one's.
  const earlier = new Set<string>();
  for (const scene of SCENES.slice(0, sceneIndex)) {
    await fresh(scene);
    for (const key of await page.evaluate(() => window.qvWalk.keys(false))) earlier.add(key);
  }
  const scene = SCENES[sceneIndex]!;
  await fresh(scene);
  const keys = (await page.evaluate(() => window.qvWalk.keys(false))).filter((key) => !earlier.has(key)).filter((_, i) => i % PARTS === part);
  for (const key of keys) {
    pressed.add(key);
    await check(scene, [key]);
    // A menu opened: each of its entries is pressed too.
    const entries = await page.evaluate(() => window.qvWalk.keys(true));
    for (const entry of entries.filter((e) => !pressed.has(`${key} › ${e}`))) {
      pressed.add(`${key} › ${entry}`);
      await check(scene, [key, entry]);
    }
  }

  if (sceneIndex === 0) expect(keys.length).toBeGreaterThan(3);
  expect(idle, "controls that changed nothing").toEqual([]);
}
