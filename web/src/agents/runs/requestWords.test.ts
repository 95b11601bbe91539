import { describe, expect, it } from "vitest";
import { allowableRule, followupText, needsAskMode, publicLinkFileLine, publicLinkStateText } from "./requestWords";

describe("request rules", () => {
  it.each([
    ["Bash(git log:*)", "Bash(git log:*)"],
    ["Bash(npm test)", "Bash(npm test)"],
    ["Bash(sudo apt install:*)", null],
    ["Bash(for f in *; do wc -l $f; done)", null],
    ["Bash(/usr/bin/env node x.js)", null],
    ["Bash(./scripts/xargs foo)", null],
    ["WebFetch(domain:example.com)", "WebFetch(domain:example.com)"],
    [null, null],
  ])("allowableRule(%s)", (rule, out) => {
    expect(allowableRule(rule)).toBe(out);
  });

  it.each([
    ["Bash", "for f in *; do wc -l $f; done", true],
    ["Bash", "echo $(date)", true],
    ["Bash", "ls `pwd`", true],
    ["Bash", "git log --oneline", false],
    ["Read", "for the docs", false],
  ])("needsAskMode(%s, %s)", (tool, summary, out) => {
    expect(needsAskMode(tool, summary)).toBe(out);
  });
});

describe("check-back and public-link words", () => {
  const first = (id: string) => ({ ann: "Ann" })[id] ?? "Someone";
  it.each([
    ["pending", null, "Scout will check back today at 3:00 PM"],
    ["running", null, "Scout is checking back now"],
    ["done", null, "Scout checked back today at 3:00 PM"],
    ["cancelled", "me", "Check-back today at 3:00 PM cancelled by you"],
    ["cancelled", "ann", "Check-back today at 3:00 PM cancelled by Ann"],
    ["cancelled", null, "Check-back today at 3:00 PM cancelled"],
    ["failed", null, "Scout couldn't check back"],
    ["strange", null, "Scout couldn't check back"],
  ])("a %s check-back (cancelled by %s)", (status, cancelledBy, text) => {
    expect(followupText({ status, cancelledBy }, "Scout", "today at 3:00 PM", "me", first)).toBe(text);
  });

  it.each([
    [{ version: 2, size: 1_200_000, status: "pending", requestedDays: null, allowDownload: false }, "Version 2 · 1.2 MB · for 7 days · downloads off"],
    [{ version: 1, size: null, status: "pending", requestedDays: 1, allowDownload: true }, "Version 1 · for 1 day · downloads on"],
    [{ version: 3, size: null, status: "active", requestedDays: 30, allowDownload: true }, "Version 3"],
  ])("file line %#", (link, text) => {
    expect(publicLinkFileLine(link, () => "1.2 MB")).toBe(text);
  });

  const who = (id: string | null | undefined) => (!id ? "someone" : id === "me" ? "you" : first(id));
  const expiry = () => "Expires in 7 days";
  it.each([
    [{ status: "active", decidedBy: "me", expiresAt: "x" }, "Approved by you · Expires in 7 days"],
    [{ status: "active", decidedBy: "ann", paused: true, expiresAt: "x" }, "Approved by Ann · paused: public links are off"],
    [{ status: "declined", decidedBy: "ann" }, "Declined by Ann"],
    [{ status: "declined" }, "Nobody answered, so it lapsed"],
    [{ status: "revoked" }, "Revoked by someone"],
    [{ status: "expired" }, "The link expired"],
    [{ status: "pending" }, null],
  ])("state %#", (link, text) => {
    expect(publicLinkStateText({ expiresAt: null, ...link }, who, expiry)).toBe(text);
  });
});
