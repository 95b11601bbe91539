import { createHmac, timingSafeEqual } from "node:crypto";

// Call it with the request's headers and its raw body, exactly as received (before JSON parsing).
// Answer 401 when it says no.
export function wasItQuorvane(headers, rawBody, signingSecret, now = Date.now()) {
  const timestamp = String(headers["x-quorvane-timestamp"] ?? "");
  const signature = Buffer.from(String(headers["x-quorvane-signature"] ?? ""));
  const expected = Buffer.from(
    "v1=" + createHmac("sha256", signingSecret).update(timestamp + "." + rawBody).digest("hex"),
  );
  const fresh = Math.abs(Math.floor(now / 1000) - Number(timestamp)) < 300;
  return fresh && signature.length === expected.length && timingSafeEqual(signature, expected);
}
