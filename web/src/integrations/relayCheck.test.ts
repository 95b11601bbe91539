import { createHmac } from "node:crypto";
import { describe, expect, it } from "vitest";
// The very file the guide shows as "Node: was it Quorvane?".
import { wasItQuorvane } from "./relayCheck.mjs";

const SECRET = "qvs_test-secret";
const NOW = 1_780_000_000_000;
const body = '{ "type": "mention", "message": { "text": "hi @ci" } }';

function delivery(raw: string, at: number, signature?: string) {
  const expected = "v1=" + createHmac("sha256", SECRET).update(`${at}.${raw}`).digest("hex");
  return { "x-quorvane-timestamp": String(at), "x-quorvane-signature": signature ?? expected };
}

describe("the guide's signature check", () => {
  const at = Math.floor(NOW / 1000);
  it("passes a fresh delivery checked against its raw body", () => {
    expect(wasItQuorvane(delivery(body, at), body, SECRET, NOW)).toBe(true);
    expect(wasItQuorvane(delivery(body, at - 299), body, SECRET, NOW)).toBe(true);
  });

  it.each([
    ["300 s old", delivery(body, at - 300), body],
    ["300 s ahead", delivery(body, at + 300), body],
    ["a signature of a different length", delivery(body, at, "v1=abc"), body],
    ["a body re-serialised from parsed JSON", delivery(body, at), JSON.stringify(JSON.parse(body))],
    ["a different secret", { ...delivery(body, at), "x-quorvane-signature": "v1=" + createHmac("sha256", "other").update(`${at}.${body}`).digest("hex") }, body],
    ["no headers", {}, body],
  ])("refuses %s", (_what, headers, raw) => {
    expect(wasItQuorvane(headers, raw, SECRET, NOW)).toBe(false);
  });
});
