import { expect, test } from "@playwright/test";
import { openRoom, signIn } from "./support";

test.describe.configure({ timeout: 90_000 });

// Every flow starts from the demo workspace: another flow on this worker's server may have changed it.
test.beforeEach(async ({ request }) => {
  expect((await request.post("/api/_test/reset")).ok()).toBe(true);
});

test("blocks: a vote shared with a second person, a form refused then sent, a relay's buttons", async ({ page, browser, request }) => {
  const posted = await request.post("/api/_test/message", {
    data: {
      room: "general",
      author: "priya",
      body: "Lunch?",
      blocks: [
        { type: "poll", question: "Where for lunch?", options: ["Noodles", "Tacos"] },
        { type: "form", title: "Dietary needs", fields: [{ type: "input", action_id: "needs", label: "Anything we should know?" }], submit: { text: "Send" } },
      ],
    },
  });
  expect(posted.ok()).toBe(true);

  await signIn(page);
  await openRoom(page, "general");
  const poll = page.locator(".qv-bk-poll").filter({ hasText: "Where for lunch?" });
  await poll.getByRole("button", { name: /Tacos/ }).click();
  await expect(poll.getByRole("button", { name: /Tacos/ })).toHaveAttribute("aria-pressed", "true");
  await expect(poll).toContainText("1 vote");

  const theoContext = await browser.newContext();
  const theo = await theoContext.newPage();
  await signIn(theo, "theo@example.com");
  await openRoom(theo, "general");
  const theoPoll = theo.locator(".qv-bk-poll").filter({ hasText: "Where for lunch?" });
  await expect(theoPoll).toContainText("1 vote");
  await theoPoll.getByRole("button", { name: /Noodles/ }).click();
  await expect(poll).toContainText("2 votes");
  await expect(poll.getByRole("button", { name: /Tacos/ })).toContainText("50%");
  await theoContext.close();

  const form = page.locator(".qv-bk-form").filter({ hasText: "Dietary needs" });
  const send = form.getByRole("button", { name: "Send" });
  await expect(send).toBeDisabled();
  await form.getByLabel("Anything we should know?").fill("No nuts");
  await send.click();
  await expect(form.getByRole("alert")).toContainText("Check this and try again");
  await expect(form.getByLabel("Anything we should know?")).toHaveValue("No nuts");
  await send.click();
  await expect(page.getByText("Thanks, that's sent.")).toBeVisible();
  await expect(form.getByLabel("Anything we should know?")).toHaveValue("");
});

test("blocks: a relay's confirmed button opens its form, a later answer shows only to the viewer", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "ops");
  const deploy = page.locator(".qv-blocks").filter({ hasText: "Staging" }).first();
  await deploy.getByRole("button", { name: "Roll back" }).click();
  const confirm = page.getByRole("dialog").filter({ hasText: "Roll back staging?" });
  await confirm.getByRole("button", { name: "Roll back" }).click();
  const modal = page.getByRole("dialog").filter({ hasText: "Roll back the deploy" });
  await modal.getByLabel("Why?").fill("Errors on sign-in");
  await modal.getByRole("button", { name: "Roll back" }).click();
  await expect(modal.getByRole("alert")).toBeVisible();
  await modal.getByRole("button", { name: "Roll back" }).click();
  await expect(modal).toBeHidden();

  const row = page.locator("article").filter({ has: page.locator(".qv-blocks", { hasText: "Staging" }) }).first();
  const id = (await row.getAttribute("id"))?.replace(/^message-/, "");
  expect(id).toBeTruthy();
  await request.post("/api/_test/block-answer", { data: { messageId: id, result: { private: { text: "Rolled back to **1841**." } } } });
  const answer = page.getByRole("status").filter({ hasText: "Only you can see this" });
  await expect(answer).toContainText("Rolled back to 1841.");
  await answer.getByRole("button", { name: "Dismiss" }).click();
  await expect(answer).toBeHidden();
});
