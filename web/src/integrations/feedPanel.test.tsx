import { configure, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { renderWorkspace } from "../workspace/testHarness";
import { FeedPanel } from "./FeedPanel";
import { feedPanelState } from "./feedGuides";
import { NOT_CONNECTED, type FeedService, type FeedSource } from "./feeds";

const fakeFeedsApi = vi.hoisted(() => ({}) as Record<string, ReturnType<typeof vi.fn>>);
vi.mock("./feeds", async (importOriginal) => ({ ...(await importOriginal<typeof import("./feeds")>()), useFeedsApi: () => fakeFeedsApi }));

configure({ asyncUtilTimeout: 10_000 });
afterEach(() => vi.restoreAllMocks());

const source = (service: FeedService, fields: Partial<FeedSource> = {}): FeedSource => ({ service, ...NOT_CONNECTED, ...fields });
const ready = { ready: true, urlHint: "Q7x2" };

describe("a feed's panel state", () => {
  it.each([
    ["never connected", source("linear"), false, "not connected", ["add:1", "secret:2", "events:3"], [false, false, false]],
    ["a URL just made, secret not pasted", source("linear", { ready: true }), true, "waiting for its first event", ["add:1", "secret:2", "events:3"], [false, false, false]],
    ["URL made earlier, secret pasted", source("linear", { ...ready, secretSet: true }), false, "waiting for its first event", ["add:1", "secret:2", "events:3"], [true, true, false]],
    ["the server made the secret: two steps", source("vercel", { ...ready, secretFrom: "quorvane", secretSet: true }), false, "waiting for its first event", ["add:1", "events:2"], [true, false]],
    ["events arrive", source("jira", { ...ready, secretFrom: "quorvane", secretSet: true, lastDeliveryAt: "2026-12-14T07:00:00Z" }), false, "connected", ["add:1", "events:2"], [true, true]],
    ["the last event was refused", source("linear", { ...ready, secretSet: true, lastDeliveryAt: "2026-12-14T07:00:00Z", lastError: "bad signature" }), false, "last event turned away", ["add:1", "secret:2", "events:3"], [true, true, false]],
  ] as const)("%s", (_name, feed, fresh, badge, steps, done) => {
    const state = feedPanelState(feed, fresh);
    expect(state.badge.text).toBe(badge);
    expect(state.steps.map((s) => `${s.id}:${s.number}`)).toEqual(steps);
    expect(state.steps.map((s) => s.done)).toEqual(done);
  });
});

function panel(feed: FeedSource) {
  const onChanged = vi.fn();
  renderWorkspace({ children: <FeedPanel service={feed.service as FeedService} source={feed} onChanged={onChanged} /> });
  return onChanged;
}

describe("FeedPanel for an owner", () => {
  it("shows a fresh URL and the secret the server made, with no step to paste one back", async () => {
    const made = source("vercel", { ready: true, secretFrom: "quorvane", secretSet: true, webhookUrl: "https://q.example/api/feeds/vercel/abc", signingSecret: "whsec_1" });
    fakeFeedsApi.makeUrl = vi.fn(() => Promise.resolve(made));
    fakeFeedsApi.remove = vi.fn(() => Promise.resolve(source("vercel", { secretFrom: "quorvane" })));
    panel(source("vercel", { secretFrom: "quorvane" }));
    fireEvent.click(await screen.findByRole("button", { name: "Connect Vercel" }));
    expect(await screen.findByText("https://q.example/api/feeds/vercel/abc")).toBeTruthy();
    expect(screen.getByText("whsec_1")).toBeTruthy();
    expect(screen.getByText("Shown only now: copy both before you leave. Connecting again makes new ones.")).toBeTruthy();
    // No paste-back step when the server made the secret.
    expect(screen.queryByText(/Paste the secret/)).toBeNull();
  });

  it("saves a pasted secret only when one was typed, and empties the field", async () => {
    fakeFeedsApi.update = vi.fn(() => Promise.resolve(source("linear", { ...ready, secretSet: true })));
    const onChanged = panel(source("linear", ready));
    const field = await screen.findByLabelText("Signing secret");
    expect(field.getAttribute("autocomplete")).toBe("off");
    const save = screen.getAllByRole("button", { name: "Save" })[0]!;
    expect((save as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: "  lin_wh_42 " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(fakeFeedsApi.update).toHaveBeenCalledWith("linear", { secret: "lin_wh_42" }));
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect((field as HTMLInputElement).value).toBe("");
  });

  it("offers Stripe no token", async () => {
    panel(source("stripe", { ...ready, secretSet: true }));
    expect(await screen.findByText("Messages open Stripe. Nothing that moves money is a button.")).toBeTruthy();
    expect(screen.queryByLabelText("Stripe token")).toBeNull();
  });

  it("never sends a blank token: only Remove takes a saved one away", async () => {
    fakeFeedsApi.update = vi.fn(() => Promise.resolve(source("linear", { ...ready, secretSet: true })));
    panel(source("linear", { ...ready, secretSet: true, buttons: true, tokenHint: "9f2a" }));
    fireEvent.click(await screen.findByRole("button", { name: "Replace" }));
    const field = screen.getByLabelText("Linear token");
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.keyDown(field, { key: "Enter" });
    const saves = screen.getAllByRole("button", { name: "Save" });
    expect((saves[saves.length - 1] as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove token" }));
    await waitFor(() => expect(fakeFeedsApi.update).toHaveBeenCalledTimes(1));
    expect(fakeFeedsApi.update).toHaveBeenCalledWith("linear", { token: "" });
  });

  it("upper-cases Linear teams among the rooms following, and names every team for *", async () => {
    panel(source("linear", { ...ready, secretSet: true, rooms: [{ roomId: "r1", roomName: "general", scope: "eng" }, { roomId: "r2", roomName: "ops", scope: "*" }] }));
    expect(await screen.findByText("#general · ENG")).toBeTruthy();
    expect(screen.getByText("#ops · every team")).toBeTruthy();
  });
});
