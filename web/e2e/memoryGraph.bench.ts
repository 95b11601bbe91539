import { expect, test } from "@playwright/test";
import { signIn } from "./support";

// How long Scout's Graph tab takes from the click to its first paint with a large memory: 400
// memories, 60 conversations, 15 people and 20 places. Run: npx playwright test -c e2e/bench.config.ts memoryGraph
test("memory graph: first paint of a large memory", async ({ page }) => {
  const DAY = 86_400_000;
  const now = Date.now();
  let people: { id: string; displayName: string }[] = [];
  await page.route("**/api/members", async (route) => {
    const answer = await route.fetch();
    const members = (await answer.json()) as { id: string; kind: string; displayName: string }[];
    const extra = Array.from({ length: 15 }, (_, i) => ({ id: `bench-p${i}`, kind: "human", handle: `person${i}`, displayName: `Person${i} Benchmark` }));
    people = extra;
    await route.fulfill({ response: answer, json: [...members, ...extra] });
  });
  await page.route("**/api/agents/*/episodes", (route) =>
    route.fulfill({
      json: Array.from({ length: 60 }, (_, i) => ({
        id: `bench-e${i}`,
        kind: ["thread", "huddle", "chat", "room_day"][i % 4],
        name: `Thread “Topic ${i}”`,
        roomId: `bench-r${i % 20}`,
        where: `#place-${i % 20}`,
        startedAt: new Date(now - (i % 30) * DAY).toISOString(),
        lastActivityAt: new Date(now - (i % 30) * DAY + 3_600_000).toISOString(),
        messages: 8,
        summary: "",
        roles: ["answered"],
        people: [{ memberId: `bench-p${i % 15}`, role: "asked" }, { memberId: `bench-p${(i + 3) % 15}`, role: "mentioned" }],
      })),
    }),
  );
  await page.route("**/api/agents/*/memories*", (route) =>
    route.fulfill({
      json: Array.from({ length: 400 }, (_, i) => ({
        id: `bench-m${i}`,
        content: `Person${i % 15} Benchmark noted fact number ${i}`,
        kind: ["fact", "preference", "decision", "commitment", "procedure", "person"][i % 6],
        source: i % 5 === 0 ? "person" : "learned",
        addedBy: i % 5 === 0 ? people[i % 15]?.id : undefined,
        scope: "workspace",
        learnedFrom: i % 5 === 0 ? undefined : { id: `bench-e${i % 60}`, name: `Thread “Topic ${i % 60}”`, roomId: `bench-r${i % 20}`, where: `#place-${i % 20}`, kind: "thread" },
        createdAt: new Date(now - (i % 30) * DAY).toISOString(),
        recallCount: i % 40,
        pinned: i < 10,
        canChange: true,
      })),
    }),
  );

  await signIn(page);
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await page.getByRole("tab", { name: /^Memory/ }).click();
  await expect(page.getByRole("tab", { name: /^Memories/ })).toContainText("400");
  // The tab's code loads once; the figure is for a warm second opening and the cold first.
  const open = () =>
    page.evaluate(
      `new Promise((resolve) => { const t0 = performance.now(); const check = () => document.querySelector(".qv-graph__canvas .mv-gn") ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(check); [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim().startsWith("Graph")).click(); check(); })`,
    ) as Promise<number>;
  const cold = await open();
  const nodes = await page.locator(".qv-graph__canvas .mv-gn").count();
  await page.getByRole("tab", { name: /^Memories/ }).click();
  const warm = await open();
  console.log(`memory graph: ${nodes} nodes; first paint ${Math.round(cold)} ms cold (layout and code), ${Math.round(warm)} ms returning (remembered layout)`);
});
