import { act, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ME, THEO, renderWorkspace } from "../workspace/testHarness";
import { BitbucketAccountRow, GithubAccountRow } from "./ConnectedAccounts";
import { SIGN_IN_MAX_TICKS, SIGN_IN_POLL_MS, useBrowserSignInWait } from "./signInWait";

const fakeGithub = vi.hoisted(() => ({}) as Record<string, ReturnType<typeof vi.fn>>);
const fakeFeeds = vi.hoisted(() => ({}) as Record<string, ReturnType<typeof vi.fn>>);
vi.mock("./feeds", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./feeds")>()),
  useGithubApi: () => fakeGithub,
  useFeedsApi: () => fakeFeeds,
}));

configure({ asyncUtilTimeout: 10_000 });
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useBrowserSignInWait", () => {
  function Waiter({ load, onDone }: { load: () => Promise<boolean>; onDone: () => void }) {
    const [waiting, setWaiting] = useBrowserSignInWait(load, (done) => done, onDone);
    return (
      <button type="button" onClick={() => setWaiting("link")}>
        {waiting ?? "idle"}
      </button>
    );
  }

  it("checks every 3 s and when the window comes back, and gives up silently after 40 checks", async () => {
    vi.useFakeTimers();
    const load = vi.fn(() => Promise.resolve(false));
    const onDone = vi.fn();
    render(<Waiter load={load} onDone={onDone} />);
    fireEvent.click(screen.getByRole("button"));
    await act(async () => void vi.advanceTimersByTime(SIGN_IN_POLL_MS * 2));
    expect(load).toHaveBeenCalledTimes(2);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(load).toHaveBeenCalledTimes(3);
    await act(async () => void vi.advanceTimersByTime(SIGN_IN_POLL_MS * SIGN_IN_MAX_TICKS));
    expect(screen.getByRole("button").textContent).toBe("idle");
    expect(onDone).not.toHaveBeenCalled();
  });

  it("ends when the server reports the sign-in", async () => {
    vi.useFakeTimers();
    let signedIn = false;
    const onDone = vi.fn();
    render(<Waiter load={() => Promise.resolve(signedIn)} onDone={onDone} />);
    fireEvent.click(screen.getByRole("button"));
    await act(async () => void vi.advanceTimersByTime(SIGN_IN_POLL_MS));
    expect(onDone).not.toHaveBeenCalled();
    signedIn = true;
    await act(async () => void vi.advanceTimersByTime(SIGN_IN_POLL_MS));
    expect(onDone).toHaveBeenCalledWith("link", true);
    expect(screen.getByRole("button").textContent).toBe("idle");
  });
});

describe("the account rows", () => {
  it("asks a member whose login an owner confirmed to reconnect", async () => {
    fakeGithub.settings = vi.fn(() => Promise.resolve({ configured: true, verifiedAt: "x", signIn: true, installations: [] }));
    fakeGithub.links = vi.fn(() => Promise.resolve([{ memberId: "me", login: "maya", status: "confirmed", signedInAt: null }]));
    renderWorkspace({ features: ["github", "github-sign-in", "github-connect"], children: <GithubAccountRow /> });
    expect(await screen.findByRole("button", { name: "Reconnect GitHub" })).toBeTruthy();
    expect(screen.getByText("@maya · added by an owner")).toBeTruthy();
  });

  it("tells a member without the workspace's Bitbucket sign-in to wait for an owner, with no button", async () => {
    fakeFeeds.bitbucketMe = vi.fn(() => Promise.resolve({ account: null, signIn: false, actsAsSelf: false }));
    renderWorkspace({ members: [{ ...ME, role: "member" }, THEO], features: ["bitbucket"], children: <BitbucketAccountRow /> });
    expect(await screen.findByText(/Let the workspace owner connect Bitbucket first\./)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Connect Bitbucket" })).toBeNull();
  });

  it("hides the Bitbucket row when its answer fails", async () => {
    fakeFeeds.bitbucketMe = vi.fn(() => Promise.reject(new Error("no")));
    const { view } = renderWorkspace({ features: ["bitbucket"], children: <BitbucketAccountRow /> });
    await waitFor(() => expect(fakeFeeds.bitbucketMe).toHaveBeenCalled());
    expect(view.container.querySelector(".qv-account")).toBeNull();
  });
});
