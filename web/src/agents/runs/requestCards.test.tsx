import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../../api/types";
import { CapabilityRequestCard, CrossPostCard, FollowupCard, PublicLinkRequestCard } from "./RequestCards";
import type { CapabilityRequest } from "./requestWords";
import { fakeRunWorkspace, RunProviders } from "./testRuns";

const mocks = vi.hoisted(() => ({
  capabilityRequest: vi.fn(),
  decide: vi.fn(),
  cancelFollowup: vi.fn(),
  copyText: vi.fn(),
  link: vi.fn(),
  decline: vi.fn(),
  confirm: vi.fn(),
}));
vi.mock("../thinClients", () => ({ agentToolsApi: () => ({ capabilityRequest: mocks.capabilityRequest, decide: mocks.decide }) }));
vi.mock("../roomAgentsApi", () => ({ roomAgentsApi: () => ({ cancelFollowup: mocks.cancelFollowup }) }));
vi.mock("../../lib/shell", async (actual) => ({ ...(await actual<object>()), copyText: mocks.copyText }));
const sharing = vi.hoisted(() => ({}) as Record<string, unknown>);
vi.mock("../../files/publicLinks", () => ({ useFileSharingApi: () => Object.assign(sharing, { link: mocks.link, decline: mocks.decline }) }));
vi.mock("../../conversations/crossPosts", async (actual) => ({ ...(await actual<object>()), useCrossPostApi: () => ({ confirm: mocks.confirm }) }));

const message = (system: Record<string, unknown>, body = "Helper asks for something"): Message =>
  ({ id: "m1", roomId: "r1", kind: "system", body, createdAt: new Date().toISOString(), system } as unknown as Message);

const request = (fields: Partial<CapabilityRequest> = {}): CapabilityRequest => ({
  id: "cap1",
  agentId: "mine",
  kind: "install",
  status: "open",
  roomId: "r1",
  what: "ripgrep, to search the code quickly",
  why: "So it can finish what you asked.",
  installCommand: "sudo apt install ripgrep <b>now</b>",
  rule: null,
  group: null,
  tool: null,
  denials: [],
  connection: null,
  decision: null,
  decidedBy: null,
  decidedAt: null,
  createdAt: new Date().toISOString(),
  canDecide: true,
  ...fields,
});

function show(card: React.ReactNode) {
  return render(<RunProviders workspace={fakeRunWorkspace()}>{card}</RunProviders>);
}

beforeEach(() => Object.values(mocks).forEach((m) => m.mockReset()));

describe("CapabilityRequestCard", () => {
  it("shows the install command as plain text, copies exactly it, and tries again once installed", async () => {
    mocks.capabilityRequest.mockResolvedValue(request());
    mocks.copyText.mockResolvedValue(true);
    mocks.decide.mockResolvedValue(request({ status: "allowed", decision: "Installed", decidedBy: "me", decidedAt: new Date().toISOString() }));
    const view = show(<CapabilityRequestCard message={message({ event: "capability_request", requestId: "cap1", status: "open" })} />);
    // Until the request loads, the message's own text.
    expect(screen.getByText("Helper asks for something")).toBeTruthy();
    expect(await screen.findByText("Helper needs a program installed")).toBeTruthy();
    expect(view.container.querySelector("pre code")?.textContent).toBe("sudo apt install ripgrep <b>now</b>");
    expect(view.container.querySelector("pre a, pre b")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Copy command" }));
    await screen.findByText("Copied. Run it in a terminal on its computer.");
    expect(mocks.copyText).toHaveBeenCalledWith("sudo apt install ripgrep <b>now</b>");
    fireEvent.click(screen.getByRole("button", { name: "Installed — try again" }));
    await screen.findByText("Helper is trying again");
    expect(mocks.decide).toHaveBeenCalledWith("cap1", { action: "installed" });
    expect(await screen.findByText(/Installed · Mia Park, /)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
  });

  it("offers Allow always for denials only with an allowable step, hints at ask mode, and keeps its state when a decision fails", async () => {
    mocks.capabilityRequest.mockResolvedValue(
      request({
        kind: "denials",
        installCommand: null,
        denials: [
          { tool: "Bash", summary: "for f in *; do wc -l $f; done", rule: "Bash(for f in *; do wc -l $f; done)" },
          { tool: "Bash", summary: "sudo apt install jq", rule: "Bash(sudo apt install:*)" },
        ],
      }),
    );
    mocks.decide.mockRejectedValue(new Error("Only the agent's owner can decide on this."));
    show(<CapabilityRequestCard message={message({ event: "capability_request", requestId: "cap1" })} />);
    expect(await screen.findByText("Helper was refused during its run")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Allow always" })).toBeNull();
    expect(screen.getByText(/Shell loops and multi-step scripts can’t be allowed by a rule\. Switch to “Ask me”/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Switch to “Ask me”" }));
    await screen.findByText("Only the agent's owner can decide on this.");
    expect(screen.getByRole("button", { name: "Dismiss" })).toBeTruthy();
  });

  it("grants access in words for a period, and tells someone who can't decide whom it waits for", async () => {
    mocks.capabilityRequest.mockResolvedValueOnce(request({ kind: "access", what: "You may push to staging.", installCommand: null }));
    mocks.decide.mockResolvedValue(request({ kind: "access", status: "granted", decision: "Granted: You may push to staging." }));
    const first = show(<CapabilityRequestCard message={message({ event: "capability_request", requestId: "cap1" })} />);
    fireEvent.click(await screen.findByRole("button", { name: "Grant it" }));
    expect((screen.getByRole("textbox", { name: "The permission" }) as HTMLTextAreaElement).value).toBe("You may push to staging.");
    fireEvent.mouseDown(screen.getByRole("button", { name: /How long/ }), { button: 0 });
    fireEvent.click(screen.getByRole("option", { name: "For a week" }));
    fireEvent.click(screen.getByRole("button", { name: "Save permission" }));
    await waitFor(() => expect(mocks.decide).toHaveBeenCalled());
    const body = mocks.decide.mock.calls[0]![1] as { action: string; text: string; expiresAt: string };
    expect([body.action, body.text]).toEqual(["grant", "You may push to staging."]);
    expect(Math.round((Date.parse(body.expiresAt) - Date.now()) / 86_400_000)).toBe(7);
    first.unmount();

    mocks.capabilityRequest.mockResolvedValueOnce(request({ agentId: "scout", kind: "connection", connection: { name: "Linear", description: "Issues" }, canDecide: false }));
    show(<CapabilityRequestCard message={message({ event: "capability_request", requestId: "cap1" })} />);
    expect(await screen.findByText("Waiting for a workspace owner")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Grant" })).toBeNull();
  });
});

describe("FollowupCard", () => {
  const followup = (fields: Record<string, unknown>) => message({ event: "followup", followup: { id: "f1", agentId: "mine", askedBy: "me", dueAt: new Date().toISOString(), status: "pending", cancelledBy: null, note: "See whether the deploy finished.", reason: null, ...fields } });

  it("cancels a pending check-back I asked for, and says a failure's reason in place of the note", async () => {
    mocks.cancelFollowup.mockResolvedValue({});
    const view = show(<FollowupCard message={followup({})} />);
    expect(view.container.querySelector(".qv-followup__text")?.textContent).toMatch(/^Helper will check back today at \d+:\d\d [AP]M$/);
    expect(view.container.querySelector(".gl-followup--pending")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await screen.findByText("Check-back cancelled");
    expect(mocks.cancelFollowup).toHaveBeenCalledWith("f1");
    view.unmount();

    show(<FollowupCard message={followup({ status: "failed", reason: "the conversation is gone" })} />);
    expect(screen.getByText("Helper couldn't check back")).toBeTruthy();
    expect(screen.getByText("the conversation is gone")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });
});

describe("PublicLinkRequestCard and CrossPostCard", () => {
  it("declines a pending public link and shows its new state; falls back to the text when it can't load", async () => {
    const link = { id: "l1", requestedByAgent: "mine", status: "pending", name: "spec.pdf", version: 2, size: null, requestedDays: null, allowDownload: false, requestReason: "The client asked.", canDecide: true, fileId: "f1", expiresAt: null, url: null };
    mocks.link.mockResolvedValueOnce(link);
    mocks.decline.mockResolvedValue({ ...link, status: "declined", decidedBy: "me" });
    const view = show(<PublicLinkRequestCard message={message({ event: "public_link_request", linkId: "l1" })} />);
    expect(await screen.findByText("Version 2 · for 7 days · downloads off")).toBeTruthy();
    expect(screen.getByText("“The client asked.”")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Decline" }));
    expect(await screen.findByText("Declined by you")).toBeTruthy();
    view.unmount();

    mocks.link.mockRejectedValueOnce(new Error("gone"));
    show(<PublicLinkRequestCard message={message({ event: "public_link_request", linkId: "l1" }, "Helper asks to share spec.pdf publicly.")} />);
    await waitFor(() => expect(mocks.link).toHaveBeenCalledTimes(2));
    expect(screen.getByText("Helper asks to share spec.pdf publicly.")).toBeTruthy();
  });

  it("lets the person it works for post, and shows everyone else one line", async () => {
    const crossPost = { id: "x1", agentId: "mine", requesterId: "me", status: "pending_confirm", kind: "message", what: "the summary", targetLabel: "#launch", preview: "We ship Friday.", audience: "Everyone in #launch will see it.", bringIn: true, targetRoomId: "r9" };
    mocks.confirm.mockResolvedValue({ ...crossPost, status: "posted", targetLabel: "#launch" });
    const view = show(<CrossPostCard message={message({ event: "cross_post", crossPost })} />);
    expect(screen.getByText("Post the summary in #launch as Helper?")).toBeTruthy();
    expect(screen.getByText("Everyone in #launch will see it. Posting brings Helper in, seeing messages from now on.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Post" }));
    await screen.findByText("Posted in #launch");
    expect(mocks.confirm).toHaveBeenCalledWith("x1", true);
    view.unmount();

    show(<CrossPostCard message={message({ event: "cross_post", crossPost: { ...crossPost, requesterId: "ann" } })} />);
    expect(screen.getByText("Waiting for Ann Lee to post the summary in #launch")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Post" })).toBeNull();
  });
});
