import { expect, test, type APIRequestContext, type Browser, type Page } from "@playwright/test";
import { demoEmail, demoPassword, openRoom, signIn } from "./support";

// Writing messages in the rich composer against the devserver: sending with formatting and
// mentions, lists and code, pasting Markdown, editing the last message, drafts, files and typing.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function setFeatures(request: APIRequestContext, features: string[]) {
  expect((await request.put("/api/_test/features", { data: { features } })).ok()).toBe(true);
}

const editor = (page: Page) => page.locator(".qv-conversation .qv-composer__input");
const lastMessage = (page: Page) => page.locator(".qv-conversation .qv-msg").last();

/** The bodies of a room's latest messages, oldest first, as the server holds them. */
async function sentBodies(request: APIRequestContext, roomName: string): Promise<string[]> {
  const login = await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json();
  const headers = { Authorization: `Bearer ${login.token}`, "X-Workspace-Id": login.me.workspace.id };
  const rooms = (await (await request.get("/api/conversations", { headers })).json()) as { id: string; name: string }[];
  const room = rooms.find((c) => c.name === roomName)!;
  const messages = (await (await request.get(`/api/rooms/${room.id}/messages`, { headers })).json()) as { body: string }[];
  return messages.map((m) => m.body);
}

test("type with bold and a mention, Enter sends, and the echo renders", async ({ page }) => {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await signIn(page);
  await openRoom(page, "design");

  await editor(page).click();
  await page.keyboard.type("Ship the ");
  await page.keyboard.press("Control+b");
  await page.keyboard.type("connect");
  await page.keyboard.press("Control+b");
  await page.keyboard.type(" screen, @the");
  const menu = page.getByRole("listbox", { name: "Mention someone" });
  await expect(menu).toContainText("Theo");
  await page.keyboard.press("Enter");
  await expect(editor(page).locator(".qv-mention")).toBeVisible();
  await page.keyboard.type("please look");
  await page.keyboard.press("Enter");

  const sent = lastMessage(page);
  await expect(sent.locator("strong")).toHaveText("connect");
  await expect(sent.locator(".qv-mention")).toHaveAttribute("data-handle", "theo");
  await expect(sent).toContainText("please look");
  await expect(editor(page)).toHaveText("");
  expect(errors).toEqual([]);
});

test("Shift+Enter makes lines, lists and code blocks; a pasted Markdown text is formatted", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "design");
  await editor(page).click();

  await page.keyboard.type("Plan:");
  await page.keyboard.press("Shift+Enter");
  await page.keyboard.type("- first");
  await page.keyboard.press("Enter");
  await page.keyboard.type("second");
  await page.keyboard.press("Control+Enter");
  await expect(lastMessage(page).locator("li")).toHaveText(["first", "second"]);

  await page.keyboard.type("```");
  await page.keyboard.type("const a = 1;");
  await page.keyboard.press("Shift+Enter");
  await page.keyboard.type("const b = `x`;");
  await page.keyboard.press("Control+Enter");
  await expect(lastMessage(page).locator("pre code")).toHaveText("const a = 1;\nconst b = `x`;");

  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/plain", "**Release** notes:\n\n1. faster sign-in\n2. fewer crashes");
    const target = document.querySelector(".qv-conversation .qv-composer__input")!;
    target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect(editor(page).locator("strong")).toHaveText("Release");
  await page.keyboard.press("Control+Enter");
  await expect(lastMessage(page).locator("ol li")).toHaveText(["faster sign-in", "fewer crashes"]);

  const bodies = await sentBodies(request, "design");
  expect(bodies.slice(-3)).toEqual([
    "Plan:\n\n- first\n- second",
    "```\nconst a = 1;\nconst b = `x`;\n```",
    "**Release** notes:\n\n1. faster sign-in\n2. fewer crashes",
  ]);
});

test("Up arrow edits the last message and Enter saves it", async ({ page, request }) => {
  await setFeatures(request, ["message-edit"]);
  await signIn(page);
  await openRoom(page, "design");
  await editor(page).click();
  await page.keyboard.type("Lunch at noon");
  await page.keyboard.press("Enter");
  await expect(lastMessage(page)).toContainText("Lunch at noon");

  await page.keyboard.press("ArrowUp");
  const inline = page.locator(".qv-composer--edit .qv-composer__input");
  await expect(inline).toBeFocused();
  await page.keyboard.press("End");
  await page.keyboard.type(" sharp");
  await page.keyboard.press("Enter");
  await expect(page.locator(".qv-composer--edit")).toHaveCount(0);
  await expect(lastMessage(page)).toContainText("Lunch at noon sharp");
  expect((await sentBodies(request, "design")).at(-1)).toBe("Lunch at noon sharp");
});

test("a draft survives a reload", async ({ page }) => {
  await signIn(page);
  await openRoom(page, "design");
  await editor(page).click();
  await page.keyboard.type("half a ");
  await page.keyboard.press("Control+i");
  await page.keyboard.type("thought");
  await page.waitForTimeout(600);
  await page.reload();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("design");
  await expect(editor(page).locator("em")).toHaveText("thought");
  await expect(editor(page)).toHaveText("half a thought");
});

test("a dropped file uploads with progress and shows in the message", async ({ page }) => {
  await signIn(page);
  await openRoom(page, "design");
  // The upload is held until its progress has been seen: a timed delay can pass unseen on a busy machine.
  let release = () => {};
  const held = new Promise<void>((done) => (release = done));
  await page.route("**/api/rooms/*/files", async (route) => {
    await held;
    await route.continue();
  });

  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(["a,b\n1,2\n".repeat(2000)], "numbers.csv", { type: "text/csv" }));
    const box = document.querySelector(".qv-conversation .qv-composer__box")!;
    for (const type of ["dragenter", "dragover", "drop"]) {
      box.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
    }
  });
  const chip = page.locator(".qv-composer .qv-attach-chip");
  await expect(chip).toContainText("numbers.csv");
  await editor(page).click();
  await page.keyboard.type("the numbers");
  await page.keyboard.press("Enter");
  await expect(chip).toHaveClass(/is-up/);
  release();
  await expect(lastMessage(page)).toContainText("the numbers");
  await expect(lastMessage(page).getByRole("button", { name: "Download numbers.csv" })).toBeVisible();
  await expect(chip).toHaveCount(0);
});

async function signedInPage(browser: Browser, email: string) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await signIn(page, email);
  return { context, page };
}

test("two people see each other typing, until the message arrives", async ({ browser }) => {
  const maya = await signedInPage(browser, demoEmail());
  const theo = await signedInPage(browser, "theo@example.com");
  await openRoom(maya.page, "design");
  await openRoom(theo.page, "design");

  await editor(theo.page).click();
  await theo.page.keyboard.type("I think");
  await expect(maya.page.locator(".qv-conversation .qv-typing")).toHaveText("Theo Park is typing…");
  await theo.page.keyboard.type(" we are done");
  await theo.page.keyboard.press("Enter");
  await expect(lastMessage(maya.page)).toContainText("I think we are done");
  await expect(maya.page.locator(".qv-conversation .qv-typing")).toHaveText("");

  await editor(maya.page).click();
  await maya.page.keyboard.type("Agreed");
  await expect(theo.page.locator(".qv-conversation .qv-typing")).toHaveText("Maya Chen is typing…");
  await maya.context.close();
  await theo.context.close();
});
