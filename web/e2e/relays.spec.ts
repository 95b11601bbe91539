import { expect, test, type Page } from "@playwright/test";
import { createServer, type IncomingMessage } from "node:http";
import type { AddressInfo } from "node:net";
// The guide's own check, as a relay author would copy it.
import { wasItQuorvane } from "../src/integrations/relayCheck.mjs";
import { base, openRoom, signIn } from "./support";

// A relay made in Settings hears a mention through its signed webhook and answers with its token.

test.setTimeout(90_000);

test.beforeEach(async ({ request }) => {
  await request.post("/api/_test/reset");
});

const editor = (page: Page) => page.locator(".qv-conversation .qv-composer__input");

/** A relay author's service on 127.0.0.1: checks each delivery and answers through the relay API. */
async function relayService(answer: (delivery: { room: { id: string } }) => Promise<void>) {
  const seen: { checked: boolean; type: string }[] = [];
  let secret = "";
  const server = createServer((req: IncomingMessage, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => {
      const raw = Buffer.concat(chunks).toString("utf8");
      const checked = wasItQuorvane(req.headers, raw, secret);
      res.statusCode = checked ? 200 : 401;
      res.end();
      const delivery = JSON.parse(raw);
      seen.push({ checked, type: delivery.type });
      if (checked) void answer(delivery);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/quorvane`,
    seen,
    useSecret: (value: string) => (secret = value),
    close: () => server.close(),
  };
}

test("Maya makes CI with a webhook and a token; a mention reaches it and its answer opens its card", async ({ page, request }) => {
  let token = "";
  const service = await relayService(async (delivery) => {
    await request.post(`${base()}/api/relay/messages`, {
      headers: { Authorization: `Bearer ${token}` },
      data: { room: delivery.room.id, text: "Build 42 started" },
    });
  });
  try {
    await signIn(page);
    await page.keyboard.press("Control+,");
    await page.getByRole("searchbox", { name: "Search settings" }).fill("Relays");
    await page.locator(".st-nav__results .st-navitem", { hasText: "Relays" }).first().click();
    await expect(page.getByRole("heading", { name: "Relays", exact: true })).toBeVisible();

    await page.getByRole("button", { name: "New relay" }).click();
    const dialog = page.getByRole("dialog", { name: "New relay" });
    await dialog.getByLabel("Name").fill("CI");
    await expect(dialog.getByText("@ci", { exact: true })).toBeVisible();
    await dialog.getByRole("button", { name: /^Read/ }).click();
    await dialog.getByRole("textbox", { name: "Webhook URL" }).fill(service.url);
    await dialog.getByRole("button", { name: "Make relay" }).click();
    await expect(dialog).toBeHidden();

    const panel = page.getByRole("region", { name: "CI" });
    await expect(panel.getByText("CI's signing secret is ready.")).toBeVisible();
    const signing = (await panel.locator("code[data-secret]").textContent()) ?? "";
    expect(signing).toMatch(/^qvs_/);
    service.useSecret(signing);
    await expect(panel.getByText("This signing secret is shown only once.")).toBeVisible();
    await panel.getByRole("button", { name: "Done" }).click();
    await expect(page.getByText(signing)).toHaveCount(0);

    await panel.getByRole("button", { name: "Add to a room" }).click();
    await page.getByRole("option", { name: "#general" }).click();
    await expect(panel.getByText("#general", { exact: true })).toBeVisible();

    await panel.getByRole("button", { name: "Make token" }).click();
    await panel.getByRole("button", { name: "Make token" }).click();
    await expect(panel.getByText("CI's token is ready.")).toBeVisible();
    token = (await panel.locator("code[data-secret]").textContent()) ?? "";
    expect(token).toMatch(/^qvr_/);
    await panel.getByRole("button", { name: "Done" }).click();
    await expect(panel.getByText(`qvr_…${token.slice(-4)}`)).toBeVisible();
    await expect(page.getByText(token)).toHaveCount(0);

    await page.keyboard.press("Escape");
    await openRoom(page, "general");
    await editor(page).click();
    await page.keyboard.type("@ci please build main");
    await page.keyboard.press("Enter");

    const answer = page.locator(".qv-conversation .qv-msg", { hasText: "Build 42 started" });
    await expect(answer).toBeVisible();
    expect(service.seen).toEqual([{ checked: true, type: "mention" }]);
    await answer.locator("[data-relay-id]").first().click();
    const card = page.getByRole("dialog", { name: "CI, a relay" });
    await expect(card).toBeVisible();
    await expect(card.getByText("You made it.")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(card).toBeHidden();
  } finally {
    service.close();
  }
});

test("a relay's direct message names the relay by the handle its directory lists", async ({ page }) => {
  await signIn(page);
  await page.getByRole("button", { name: "New message" }).click();
  const dialog = page.getByRole("dialog");
  await expect(dialog.getByText("@harbor-desk")).toBeVisible();
  await dialog.getByRole("button", { name: /Harbor Desk/ }).click();
  await expect(page.locator(".qv-paneheader h2")).toHaveText("Harbor Desk");
  await expect(page.locator(".qv-paneheader__sub")).toHaveText("Relay · @harbor-desk");
});
