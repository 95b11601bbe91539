import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Message } from "../../api/types";
import { fakeRunWorkspace, RunProviders } from "../runs/testRuns";
import { digestOutcome, digestPlace, StandInDigestCard } from "./StandInDigestCard";

describe("StandInDigestCard", () => {
  it.each([
    ["a DM with Ann", "Ann", "in your DM"],
    ["a DM with Bo", "Ann", "in a DM with Bo"],
    ["#launch", "Ann", "in #launch"],
  ])("place %s asked by %s", (where, first, text) => {
    expect(digestPlace(where, first)).toBe(text);
  });

  it("words outcomes, an unknown one as itself", () => {
    expect(digestOutcome("answered")).toEqual({ label: "Replied", tone: "ok" });
    expect(digestOutcome("timed_out")).toEqual({ label: "timed out", tone: "info" });
  });

  it("shows the range, the body from “I”, and each item; the plain body without a digest", () => {
    const from = new Date(2026, 10, 2, 9, 0).toISOString();
    const to = new Date(2026, 10, 2, 17, 0).toISOString();
    const message = {
      id: "m1",
      roomId: "c1",
      kind: "system",
      createdAt: to,
      body: "While you were away I replied once.",
      system: { event: "stand_in_digest", digest: { from, to, items: [{ messageId: "q1", roomId: "r1", parentId: null, askedBy: "ann", where: "a DM with Ann", at: from, outcome: "answered", question: "Are we on for Friday?", answer: "Yes, *Friday*." }] } },
    } as unknown as Message;
    const view = render(
      <RunProviders workspace={fakeRunWorkspace()}>
        <StandInDigestCard message={message} />
      </RunProviders>,
    );
    expect(screen.getByText(/9:00 AM – 5:00 PM$/)).toBeTruthy();
    expect(screen.getByText("I replied once.")).toBeTruthy();
    expect(view.container.querySelector(".qv-digest__meta")?.textContent).toMatch(/^Ann in your DM · .* Replied$/);
    expect(screen.getByText("“Are we on for Friday?”")).toBeTruthy();
    view.rerender(
      <RunProviders workspace={fakeRunWorkspace()}>
        <StandInDigestCard message={{ ...message, system: { event: "stand_in_digest" } } as Message} />
      </RunProviders>,
    );
    expect(screen.getByText("While you were away I replied once.")).toBeTruthy();
  });
});
