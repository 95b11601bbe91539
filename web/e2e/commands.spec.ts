import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { deflateSync } from "node:zlib";
import { demoEmail, demoPassword, openRoom, signIn } from "./support";

// Slash commands, the emoji picker, custom emoji and scheduled messages against the devserver.

async function api(request: APIRequestContext) {
  const login = await (await request.post("/api/auth/login", { data: { email: demoEmail(), password: demoPassword() } })).json();
  const headers = { Authorization: `Bearer ${login.token}`, "X-Workspace-Id": login.me.workspace.id };
  return { headers, get: async (path: string) => (await request.get(path, { headers })).json() };
}

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
  // Start from an empty scheduled list: the demo's own message is cancelled.
  const maya = await api(request);
  for (const item of (await maya.get("/api/scheduled")) as { id: string }[]) await request.delete(`/api/scheduled/${item.id}`, { headers: maya.headers });
});

const editor = (page: Page) => page.locator(".qv-conversation .qv-composer__input");
const scheduledEntry = (page: Page) => page.locator(".qv-hallway button.qv-navitem", { hasText: "Scheduled" });

// Long flows on a shared machine: more time than the default, never a timed assertion.
test.describe.configure({ timeout: 120_000 });

test("slash commands: the grouped menu, /topic with Undo, an unknown command, /schedule and /draft", async ({ page, request }) => {
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await signIn(page);
  await openRoom(page, "general");

  await editor(page).click();
  await page.keyboard.type("/");
  const menu = page.getByRole("listbox", { name: "Commands" });
  await expect(menu.locator(".qv-menu__group")).toHaveText(["You", "Messages", "Agents", "Skills", "Workspace"]);
  await expect(menu.locator(".qv-menu__item--selected")).toContainText("/todo");
  await page.keyboard.type("top");
  await page.keyboard.press("Enter");
  await expect(editor(page)).toHaveText("/topic ");
  await expect(page.locator(".qv-slash-hint")).toContainText("/topic <text>");
  await page.keyboard.type("Launch week");
  await page.keyboard.press("Enter");
  const toast = page.locator(".qv-toast");
  await expect(toast).toContainText("Topic set.");
  await expect(page.locator(".qv-paneheader")).toContainText("Launch week");
  await toast.getByRole("button", { name: "Undo" }).click();
  await expect(page.locator(".qv-paneheader")).toContainText("Everything about Harbor Lab");

  await editor(page).click();
  await page.keyboard.type("/nope at all");
  await page.keyboard.press("Enter");
  const problem = page.locator(".qv-slash-panel--error");
  await expect(problem).toContainText("There's no /nope command.");
  await problem.getByRole("button", { name: "Send as a message" }).click();
  await expect(page.locator(".qv-conversation .qv-msg").last()).toContainText("/nope at all");

  await editor(page).click();
  await page.keyboard.type("/schedule tomorrow 9am Standup");
  await page.keyboard.press("Enter");
  await expect(toast).toContainText("Scheduled for tomorrow 9:00 AM.");
  await expect(scheduledEntry(page)).toHaveText("Scheduled1");
  await scheduledEntry(page).click();
  const dialog = page.getByRole("dialog", { name: "Scheduled messages" });
  await expect(dialog).toContainText("Standup");
  await expect(dialog).toContainText("tomorrow at 9:00 AM");
  await dialog.getByRole("button", { name: "Send now" }).click();
  await expect(page.locator(".qv-conversation .qv-msg").last()).toContainText("Standup");
  await expect(scheduledEntry(page)).toHaveCount(0);
  await expect(dialog).toContainText("Nothing scheduled.");
  await page.keyboard.press("Escape");

  await request.post("/api/_test/commands/hold-runs", { data: { hold: true } });
  await editor(page).click();
  await page.keyboard.type("/draft @scout");
  await page.getByRole("listbox", { name: "Mention someone" }).getByText("Scout").first().waitFor();
  await page.keyboard.press("Enter"); // picks the mention
  await page.keyboard.press("Enter");
  await expect(page.locator(".qv-slash-panel--await")).toContainText("Scout is drafting your reply…");
  await expect(editor(page)).toContainText("/draft @scout");
  await request.post("/api/_test/commands/hold-runs", { data: { hold: false } });
  await expect(editor(page)).toHaveText(/I'll take a look this afternoon/);
  await expect(page.locator(".qv-slash-panel")).toHaveCount(0);
  expect(errors).toEqual([]);
});

/** A PNG of one colour, `size` pixels a side. */
function png(size: number): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = ~0;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff]! ^ (c >>> 8);
    return ~c >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(8 + data.length + 4);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  // Noise keeps the file large, as a real photo would be.
  const rows = Buffer.alloc(size * (1 + size * 3));
  for (let i = 0; i < rows.length; i++) rows[i] = i % (1 + size * 3) === 0 ? 0 : (i * 7919) % 251;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

test("the emoji picker by keyboard, the skin tone kept, a custom emoji scaled and drawn, and a custom send time", async ({ page, request }) => {
  await signIn(page);
  await openRoom(page, "design");
  await editor(page).click();
  await page.getByRole("button", { name: "Emoji", exact: true }).click();
  const picker = page.getByRole("dialog", { name: "Emoji" });
  await expect(picker.getByLabel("Search all emoji")).toBeFocused();
  await expect(picker.locator(".qv-emoji-picker__heading").first()).toBeVisible();
  await page.keyboard.type("rocket");
  await expect(picker.locator(".qv-emoji-picker__heading")).toHaveText(["Search results"]);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowLeft");
  await expect(picker.locator(".qv-emoji-picker__cell--cursor")).toHaveAttribute("data-i", "0");
  await page.keyboard.press("Enter");
  await expect(picker).toHaveCount(0);
  await expect(editor(page)).toContainText("🚀");

  await page.getByRole("button", { name: "Emoji", exact: true }).click();
  await picker.getByRole("button", { name: /Skin Tone/ }).click();
  await picker.getByRole("radio", { name: "Medium-dark" }).click();
  await page.reload();
  await expect(page.locator(".qv-conn--online")).toBeVisible();
  await openRoom(page, "design");
  await editor(page).click();
  await page.getByRole("button", { name: "Emoji", exact: true }).click();
  await expect(picker.getByRole("button", { name: /Skin Tone/ })).toContainText("✋🏾");
  await page.keyboard.type("thumbs up");
  await page.keyboard.press("Enter");
  await expect(editor(page)).toContainText("👍🏾");

  // A 512 px picture becomes a 128 px custom emoji.
  await page.getByRole("button", { name: "Emoji", exact: true }).click();
  await picker.getByRole("button", { name: "Add Emoji" }).click();
  const add = page.getByRole("dialog", { name: "Add an emoji" });
  await add.locator("input[type=file]").setInputFiles({ name: "Party Parrot!.png", mimeType: "image/png", buffer: png(512) });
  await expect(add.getByRole("textbox")).toHaveValue("party-parrot");
  await add.getByRole("button", { name: "Add emoji" }).click();
  await expect(add).toHaveCount(0);
  const maya = await api(request);
  const list = (await maya.get("/api/emoji")) as { name: string; url: string }[];
  const stored = Buffer.from(await (await request.get(list.find((e) => e.name === "party-parrot")!.url)).body());
  expect([stored.readUInt32BE(16), stored.readUInt32BE(20)]).toEqual([128, 128]);
  await page.keyboard.press("Escape");
  await editor(page).click();
  await page.keyboard.press("Control+a");
  await page.keyboard.type("Party :party-par");
  await expect(page.getByRole("listbox", { name: "Emoji" })).toContainText(":party-parrot:");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  const custom = page.locator(".qv-conversation .qv-msg").last().locator('.qv-emoji-custom[data-emoji="party-parrot"]');
  await expect(custom).toBeVisible();
  expect(await custom.evaluate((el) => getComputedStyle(el).backgroundImage)).toContain("/api/files/");

  // The schedule popover's custom time.
  await editor(page).click();
  await page.keyboard.type("Later, please");
  await page.getByRole("button", { name: "Schedule for later" }).click();
  const popover = page.getByRole("dialog", { name: "Schedule message" });
  const day = popover.getByRole("combobox", { name: "Day" });
  await day.fill("tomorrow");
  await day.press("Enter");
  const time = popover.getByRole("combobox", { name: "Time" });
  await time.fill("9am");
  await time.press("Enter");
  await expect(popover.locator(".qv-dt__summary")).toHaveText(/^Sends tomorrow at 9:00 AM \(in \d+ (hours|minutes|hour)\)$/);
  await popover.getByRole("button", { name: "Schedule" }).click();
  await expect(page.locator(".qv-composer__scheduled")).toContainText("Scheduled for tomorrow at 9:00 AM.");
  await expect(scheduledEntry(page)).toHaveText("Scheduled1");
});

test("/resume in an agent chat opens its past conversations, and with words goes back to the one that matches", async ({ page }) => {
  await signIn(page);
  await page.locator('.qv-hallway button.qv-navitem[title^="Scout ·"]').click();
  await editor(page).click();
  await page.keyboard.type("/resume");
  await page.keyboard.press("Enter");
  const past = page.getByRole("dialog", { name: "Past conversations" });
  await expect(past).toContainText("Back off sync retries");
  await expect(past).toContainText("Which rooms talked about the release this week?");
  await expect(page.locator(".qv-slash-panel")).toHaveCount(0);
  await page.keyboard.press("Escape");
  await expect(past).toBeHidden();

  await editor(page).click();
  await page.keyboard.type("/resume sync retries");
  await page.keyboard.press("Enter");
  await expect(page.locator(".qv-toast")).toContainText("Back in “Back off sync retries”.");
});
