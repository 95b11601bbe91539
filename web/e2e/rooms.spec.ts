import { expect, test, type APIRequestContext, type Browser, type Page } from "@playwright/test";
import { demoEmail, demoPassword, postAs, sidebarRow, signIn } from "./support";

// Rooms between two people: creating, browsing and joining, editing, pins, archive with undo, and
// deleting by typing the name.

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function signedInPage(browser: Browser, email: string) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await signIn(page, email);
  return { context, page };
}

/** Signs in over REST, for calls the page has no control for here. */
async function apiAs(request: APIRequestContext, email: string) {
  const login = await request.post("/api/auth/login", { data: { email, password: demoPassword() } });
  const { token, me } = (await login.json()) as { token: string; me: { workspace: { id: string } } };
  return { headers: { Authorization: `Bearer ${token}`, "X-Workspace-Id": me.workspace.id } };
}

const header = (page: Page) => page.locator(".qv-paneheader h2");
const roomOption = async (page: Page, name: RegExp | string) => {
  await page.getByRole("button", { name: "Room options" }).click();
  await page.getByRole("menuitem", { name }).click();
};

test("a public room from creation to deletion, seen by someone who joins it", async ({ browser, request }) => {
  test.setTimeout(150_000);
  const maya = await signedInPage(browser, demoEmail());
  const theo = await signedInPage(browser, "theo@example.com");

  // Maya creates a public room.
  await maya.page.getByRole("button", { name: "Create or browse rooms" }).click();
  await maya.page.getByRole("menuitem", { name: /Create a room/ }).click();
  const create = maya.page.getByRole("dialog", { name: /Create a room/ });
  await create.getByLabel("Room name").fill("Launch Plan");
  await expect(create.getByText("People and agents mention it as #launch-plan")).toBeVisible();
  await create.getByLabel("Topic").fill("Everything for the launch");
  await create.getByRole("button", { name: "Create room" }).click();
  await expect(header(maya.page)).toHaveText("launch-plan");
  await expect(sidebarRow(maya.page, "launch-plan")).toBeVisible();

  // Theo finds it in Browse rooms and joins.
  await theo.page.getByRole("button", { name: "Create or browse rooms" }).click();
  await theo.page.getByRole("menuitem", { name: /Browse rooms/ }).click();
  const browse = theo.page.getByRole("dialog", { name: /Browse rooms/ });
  await browse.getByLabel("Find a room").fill("#launch");
  await expect(browse.locator(".qv-browse__row")).toHaveCount(1);
  await browse.getByRole("button", { name: "Join" }).click();
  await expect(header(theo.page)).toHaveText("launch-plan");
  await expect(sidebarRow(theo.page, "launch-plan")).toBeVisible();

  // Maya renames it and gives it a colour; Theo sees the new name.
  await roomOption(maya.page, /Edit name, topic/);
  const edit = maya.page.getByRole("dialog", { name: "Edit #launch-plan" });
  await edit.getByLabel("Name").fill("launch-day");
  await edit.getByRole("radio", { name: "coral" }).click();
  await expect(edit.getByText("Colour Coral")).toBeVisible();
  await edit.getByRole("button", { name: "Save" }).click();
  await expect(header(maya.page)).toHaveText("launch-day");
  await expect(sidebarRow(theo.page, "launch-day")).toBeVisible();

  // A pinned message, far up the room, is one jump away.
  const pinned = await postAs(request, "launch-day", "theo", "The launch date is the 14th.");
  for (let i = 1; i <= 12; i += 1) await postAs(request, "launch-day", "theo", `Filler message ${i}`);
  const auth = await apiAs(request, demoEmail());
  expect((await request.post(`/api/messages/${pinned.id}/pin`, { ...auth, data: {} })).ok()).toBe(true);
  await expect(maya.page.getByText("Filler message 12")).toBeVisible();
  await maya.page.getByRole("button", { name: "Pinned (1)" }).click();
  const pins = maya.page.getByRole("dialog", { name: "Pinned in #launch-day" });
  await expect(pins.getByText("The launch date is the 14th.")).toBeVisible();
  await pins.getByRole("button", { name: "Jump" }).click();
  await expect(pins).toHaveCount(0);
  await expect(maya.page.locator(".qv-conversation").getByText("The launch date is the 14th.")).toBeInViewport();

  // Archive, then undo from the toast.
  await roomOption(maya.page, /Archive room/);
  await maya.page.getByRole("dialog", { name: "Archive #launch-day?" }).getByRole("button", { name: "Archive room" }).click();
  await expect(maya.page.getByText("This room is archived. Restore it to post.")).toBeVisible();
  await maya.page.getByRole("button", { name: "Undo" }).click();
  await expect(maya.page.getByText("This room is archived. Restore it to post.")).toHaveCount(0);
  await expect(maya.page.getByLabel("Message #launch-day")).toBeVisible();

  // Deleting asks for the name; the room leaves both sidebars.
  await roomOption(maya.page, /Archive room/);
  await maya.page.getByRole("dialog", { name: "Archive #launch-day?" }).getByRole("button", { name: "Archive room" }).click();
  await expect(maya.page.getByText("This room is archived. Restore it to post.")).toBeVisible();
  await maya.page.locator(".qv-archivedbar").getByRole("button", { name: "Delete" }).click();
  const remove = maya.page.getByRole("dialog", { name: "Delete #launch-day?" });
  const confirm = remove.getByRole("button", { name: "Delete room" });
  await remove.getByLabel("Type launch-day to confirm").fill("Launch-Day");
  await expect(confirm).toBeDisabled();
  await remove.getByLabel("Type launch-day to confirm").fill(" #launch-day ");
  await confirm.click();
  await expect(maya.page.getByText("Deleted #launch-day")).toBeVisible();
  await expect(sidebarRow(maya.page, "launch-day")).toHaveCount(0);
  await expect(sidebarRow(theo.page, "launch-day")).toHaveCount(0);
  await maya.context.close();
  await theo.context.close();
});
