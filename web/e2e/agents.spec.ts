import { expect, test } from "@playwright/test";
import { signIn } from "./support";

// Agents against the devserver: the new-agent wizard from Settings › Agents, and an agent's page.

test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

async function openAgents(page: import("@playwright/test").Page) {
  await page.keyboard.press("Control+,");
  await expect(page.getByRole("complementary", { name: "Settings" })).toBeVisible();
  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
}

test("a new agent whose purpose says review starts as a repository helper, and its private chat opens", async ({ page }) => {
  await signIn(page);
  await openAgents(page);
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /New agent/ }).click();

  await expect(page.getByRole("heading", { name: "New agent" })).toBeVisible();
  await page.getByLabel("Name").fill("Reviewer");
  await expect(page.locator(".ag-wizard__handle code")).toHaveText("@reviewer");
  await page.getByLabel("Purpose").fill("Review PRs");
  await expect(page.getByRole("radiogroup", { name: "Starts as" }).getByRole("radio", { name: /Repository helper/ })).toBeChecked();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/wizard-purpose.png` });
  await page.getByRole("button", { name: "Next" }).click();

  await expect(page.getByRole("heading", { name: "Where does it run?" })).toBeVisible();
  await page.getByRole("button", { name: "Next" }).click();
  await expect(page.getByRole("heading", { name: "Ready to create Reviewer?" })).toBeVisible();
  await expect(page.getByText("Reviewer can read and edit files in its folder", { exact: false })).toBeVisible();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/wizard-review.png` });
  await page.getByRole("button", { name: "Create and open a private chat" }).click();

  await expect(page.getByRole("complementary", { name: "Settings" })).toBeHidden();
  await expect(page.locator(".qv-toast-region")).toContainText("Created Reviewer");
  await expect(page.locator(".qv-stage")).toContainText("Reviewer");
});

test("an agent's page saves a changed purpose and shares it", async ({ page }) => {
  await signIn(page);
  await openAgents(page);
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await expect(page.getByRole("heading", { name: /^Scout/, level: 2 })).toBeVisible();
  await page.getByLabel("Purpose").fill("Research");
  await expect(page.getByRole("region", { name: "Unsaved changes" })).toContainText("1 unsaved change");
  await page.getByRole("button", { name: "Save changes" }).click();
  await expect(page.getByRole("region", { name: "Unsaved changes" })).toBeHidden();
  await expect(page.locator(".qv-toast-region")).toContainText("Saved Scout");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-overview.png`, fullPage: true });

  await page.getByRole("tab", { name: /Sharing/ }).click();
  await page.locator(".ag-pick", { hasText: "Specific people" }).click();
  await page.getByRole("button", { name: /What Theo Park can do/ }).click();
  await page.getByRole("option", { name: "Can mention and edit" }).click();
  await page.getByRole("button", { name: "Save sharing" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("Sharing saved");
  await expect(page.getByRole("tab", { name: /Sharing/ })).toContainText("1");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-sharing.png`, fullPage: true });

  await page.getByRole("tab", { name: /What it can do/ }).click();
  await expect(page.getByText("Scout can read and edit files in its folder", { exact: false })).toBeVisible();
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-abilities.png`, fullPage: true });
});

/** A .zip of one stored SKILL.md inside a folder, with the Mac's junk beside it. */
function skillZip(): Buffer {
  const entries = [
    { name: "notes/SKILL.md", data: Buffer.from("---\nname: release-notes\ndescription: Drafts release notes from merged pull requests.\n---\nUse the changelog.\n") },
    { name: "__MACOSX/notes/._SKILL.md", data: Buffer.from("junk") },
  ];
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (data: Buffer) => {
    let c = 0xffffffff;
    for (const b of data) c = table[(c ^ b) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const locals: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc(e.data), 14);
    local.writeUInt32LE(e.data.length, 18);
    local.writeUInt32LE(e.data.length, 22);
    local.writeUInt16LE(name.length, 26);
    const dir = Buffer.alloc(46);
    dir.writeUInt32LE(0x02014b50, 0);
    dir.writeUInt32LE(crc(e.data), 16);
    dir.writeUInt32LE(e.data.length, 20);
    dir.writeUInt32LE(e.data.length, 24);
    dir.writeUInt16LE(name.length, 28);
    dir.writeUInt32LE(offset, 42);
    locals.push(local, name, e.data);
    central.push(dir, name);
    offset += 30 + name.length + e.data.length;
  }
  const dirBytes = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dirBytes.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dirBytes, end]);
}

test("a skill uploaded as a .zip in Workspace › Skills is chosen in an agent's Tools tab and saved", async ({ page }) => {
  await signIn(page);
  await page.keyboard.press("Control+,");
  await page.getByRole("searchbox", { name: "Search settings" }).fill("skills");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Skills" }).first().click();
  await expect(page.getByRole("heading", { name: "Skills", level: 2 })).toBeVisible();
  await page.getByLabel("Skill .zip file").setInputFiles({ name: "notes.zip", mimeType: "application/zip", buffer: skillZip() });
  await expect(page.locator(".qv-toast-region")).toContainText("release-notes is in the workspace.");
  await expect(page.getByText("1 skill", { exact: true })).toBeVisible();

  await page.getByRole("searchbox", { name: "Search settings" }).fill("agent");
  await page.locator(".st-nav__results .st-navitem", { hasText: "Agents" }).first().click();
  await page.locator(".ag-who").click();
  await page.getByRole("dialog", { name: "Switch agent" }).getByRole("option", { name: /Scout/ }).click();
  await page.getByRole("tab", { name: /Tools/ }).click();
  await page.locator(".ag-pick", { hasText: "release-notes" }).click();
  await page.getByRole("button", { name: "Save changes" }).click();
  await expect(page.locator(".qv-toast-region")).toContainText("Scout's tools are saved. Its next run uses them.");
  if (process.env.QUORVANE_E2E_SHOTS) await page.screenshot({ path: `${process.env.QUORVANE_E2E_SHOTS}/agent-tools.png`, fullPage: true });
  await expect(page.getByRole("region", { name: "Unsaved changes" })).toBeHidden();
  // Opened again, the tab reads the saved choice back from the server.
  await page.getByRole("tab", { name: /Overview/ }).click();
  await page.getByRole("tab", { name: /Tools/ }).click();
  await expect(page.locator(".ag-pick", { hasText: "release-notes" }).locator("input")).toBeChecked();
});
