import { expect, test, type Browser } from "@playwright/test";
import { installRelayRoomKit } from "./relayRoomKit";
import { demoEmail, openRoom, signIn } from "./support";

// A scheduled huddle from the dialog to its start: Maya schedules it with Theo, Theo answers on
// the card and finds it on the Huddles page, and when it starts its reminder rings him in.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
  expect((await request.post("/api/_test/huddles/media", { data: {} })).ok()).toBe(true);
});

async function person(browser: Browser, email: string) {
  const context = await browser.newContext({ timezoneId: "Europe/Paris" });
  await context.addInitScript(installRelayRoomKit);
  await context.addInitScript(() => {
    if (typeof RTCPeerConnection === "undefined") (globalThis as Record<string, unknown>).RTCPeerConnection = function () {};
  });
  const page = await context.newPage();
  await signIn(page, email);
  return { context, page };
}

test("Maya schedules a review with Theo; he answers Going, sees it on the Huddles page, and joins when it starts", async ({ browser, request }) => {
  test.setTimeout(180_000);
  const maya = await person(browser, demoEmail());
  const theo = await person(browser, "theo@example.com");
  await openRoom(maya.page, "general");
  await openRoom(theo.page, "general");

  await maya.page.getByRole("button", { name: "Schedule a huddle" }).click();
  const dialog = maya.page.getByRole("dialog", { name: /Schedule a huddle/ });
  await dialog.getByRole("textbox", { name: "Name" }).fill("Design review");
  await dialog.getByRole("button", { name: "Tomorrow", exact: true }).click();
  await dialog.getByRole("tab", { name: "Morning" }).click();
  await dialog.getByRole("button", { name: "9:00 AM", exact: true }).click();
  await expect(dialog.getByText(/9:00 AM–9:30 AM · 30 min/)).toBeVisible();
  await dialog.getByRole("button", { name: "Who's coming" }).click();
  const search = dialog.getByRole("textbox", { name: "Search people" });
  await search.fill("Theo");
  await search.press("Enter");
  await expect(dialog.getByRole("button", { name: "Remove Theo Park" })).toBeVisible();
  await expect(dialog.getByText("1 invited")).toBeVisible();
  await dialog.getByRole("button", { name: "Schedule it" }).click();
  await expect(maya.page.getByText("Design review is on for tomorrow, 9:00 AM–9:30 AM. Everyone invited has been told.")).toBeVisible();
  await expect(dialog).toBeHidden();

  // Theo answers on the card in #general.
  const card = theo.page.getByRole("group", { name: "Design review" });
  await expect(card).toContainText("Maya is hosting · 1 hasn't answered");
  await card.getByRole("group", { name: "Are you going?" }).getByRole("button", { name: "Going" }).click();
  await expect(card.getByRole("button", { name: "Going" })).toHaveAttribute("aria-pressed", "true");
  await expect(maya.page.getByRole("group", { name: "Design review" })).toContainText("1 going");

  // The Huddles page lists it under Tomorrow.
  await theo.page.locator(".qv-hallway").getByRole("button", { name: /^Huddles/ }).click();
  const coming = theo.page.getByRole("region", { name: "Coming up" });
  await expect(coming.getByText("Design review")).toBeVisible();
  await expect(coming.getByText("Tomorrow")).toBeVisible();

  // Brought to now, it rings Theo; Join takes him in.
  const meetings = (await (await request.get("/api/_test/meetings")).json()) as { id: string; title: string }[];
  const review = meetings.find((m) => m.title === "Design review")!;
  expect((await request.post(`/api/_test/meetings/${review.id}/now`, { data: {} })).ok()).toBe(true);
  const reminder = theo.page.getByRole("alertdialog", { name: "Design review is starting now" });
  await expect(reminder).toBeVisible();
  await expect(reminder).toContainText("Maya is hosting · #general");
  await reminder.getByRole("button", { name: "Join" }).click();
  const window = theo.page.getByRole("dialog", { name: "Huddle" });
  await expect(window).toBeVisible();
  await expect(reminder).toBeHidden();
  await expect(coming.getByText("Design review")).toBeHidden();
  await expect(theo.page.getByRole("region", { name: "Live now" }).getByText("Design review")).toBeVisible();

  await maya.context.close();
  await theo.context.close();
});
