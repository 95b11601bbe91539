import { expect, test, type Page } from "@playwright/test";
import { signIn } from "./support";

// The Work view with 1,000 tasks in one project: how long the first screen takes as a list (opening the
// project: the request, the sections and their rows), then as a board and as a calendar (switching
// views over the same list), and how long until every row or card is in the page, each up to the
// next frame. Three rounds; the figures are the median. Not a test. Run: npx playwright test -c e2e/bench.config.ts tasks.bench.ts
const TASKS = 1000;
const ROUNDS = 3;

/**
 * Milliseconds from `start` (run in the page) until the view's first screen is drawn (every column or
 * section shows all its entries, or its first ones with a mark for the rest still to come), and until
 * `selector` is drawn `count` times or more; each up to the next frame.
 */
async function drawTime(page: Page, start: () => Promise<void>, selector: string, count: number): Promise<{ first: number; all: number }> {
  // The clock starts when the click reaches the page, not while the harness looks for the button.
  await page.evaluate(() => {
    document.addEventListener("click", () => ((window as unknown as { __t0: number }).__t0 = performance.now()), { capture: true, once: true });
  });
  await start();
  return page.evaluate(
    ({ selector, count }) =>
      new Promise<{ first: number; all: number }>((resolve) => {
        const t0 = () => (window as unknown as { __t0: number }).__t0;
        const drawn = (group: Element, entry: string, head: string) => {
          if (group.querySelector("[aria-expanded=false]")) return true;
          if (group.querySelector("[data-more]")) return true;
          return group.querySelectorAll(entry).length >= Number(group.querySelector(head)?.textContent ?? "0");
        };
        let first = -1;
        const check = () => {
          const groups = [
            ...[...document.querySelectorAll("section.w1-column[data-column]")].map((g) => drawn(g, "article.w1-card", ".w1-column__count")),
            ...[...document.querySelectorAll("section.w1-list-section")].map((g) => drawn(g, ".w1-row", ".w1-count")),
          ];
          const screen = selector === "button.w1-bar" ? document.querySelectorAll(selector).length >= count : groups.length > 0 && groups.every(Boolean) && document.querySelector(selector) !== null;
          if (first < 0 && screen) requestAnimationFrame(() => (first = performance.now() - t0()));
          if (document.querySelectorAll(selector).length >= count) {
            requestAnimationFrame(() => {
              const all = performance.now() - t0();
              resolve({ first: first < 0 ? all : first, all });
            });
          } else requestAnimationFrame(check);
        };
        check();
      }),
    { selector, count },
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

test("the Work view with 1,000 tasks in one project", async ({ page, request }) => {
  test.setTimeout(600_000);
  await request.post("/api/_test/reset");
  expect((await request.post("/api/_test/tasks/fill", { data: { project: "Launch", count: TASKS } })).ok()).toBe(true);
  await page.setViewportSize({ width: 1400, height: 900 });
  await signIn(page);
  const figures = { list: [] as number[], board: [] as number[], calendar: [] as number[], listAll: [] as number[], boardAll: [] as number[] };
  const note = (first: keyof typeof figures, all: keyof typeof figures, time: { first: number; all: number }) => {
    figures[first].push(time.first);
    figures[all].push(time.all);
  };
  for (let round = 0; round < ROUNDS; round++) {
    await page.locator(".qv-hallway button.qv-navitem", { hasText: /^Work/ }).click();
    await page.getByRole("button", { name: "Team", exact: true }).click();
    await page.getByRole("button", { name: "Jump to project" }).click();
    const entry = page.getByRole("menu", { name: "Projects" }).getByRole("menuitem", { name: /Launch/ });
    // The stored view of a project is the list at first; later rounds switch back to it.
    if (round > 0) {
      await entry.click();
      await page.getByRole("button", { name: "List", exact: true }).click();
      await page.getByRole("button", { name: "Team", exact: true }).click();
      await page.getByRole("button", { name: "Jump to project" }).click();
    }
    note("list", "listAll", await drawTime(page, () => entry.click(), ".w1-row", TASKS));
    note("board", "boardAll", await drawTime(page, () => page.getByRole("button", { name: "Board", exact: true }).click(), "article.w1-card", TASKS));
    figures.calendar.push((await drawTime(page, () => page.getByRole("button", { name: "Calendar", exact: true }).click(), "button.w1-bar", 1)).first);
  }
  const ms = (v: number[]) => `${median(v).toFixed(0)} ms (rounds ${v.map((x) => x.toFixed(0)).join(", ")})`;
  console.log(`${TASKS} tasks in one project, first screen: list ${ms(figures.list)}; board ${ms(figures.board)}; calendar ${ms(figures.calendar)}`);
  console.log(`every entry drawn: list ${ms(figures.listAll)}; board ${ms(figures.boardAll)}`);
});
