import { fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderWorkspace } from "../workspace/testHarness";
import { GithubLinkPrompt, loginChoices } from "./GithubLinkPrompt";

const github = vi.hoisted(() => ({ signedIn: null as boolean | null, signIn: vi.fn(), cleared: vi.fn(), opened: vi.fn() }));
vi.mock("../integrations/githubSignIn", () => ({ useGithubSignedIn: () => github.signedIn, clearGithubSignInCache: github.cleared }));
vi.mock("../integrations/feeds", () => ({ useGithubApi: () => ({ signIn: github.signIn }) }));
vi.mock("../lib/shell", async (original) => ({ ...(await original<object>()), openExternal: github.opened }));

beforeEach(() => {
  github.signIn.mockReset();
  github.cleared.mockReset();
  github.opened.mockReset();
});

describe("the code-hosting link prompt", () => {
  it.each([
    [["theo"], "@theo"],
    [["theo", "mia"], "@theo or @mia"],
    [["theo", "mia", "ann"], "@theo, @mia or @ann"],
  ])("names %j as %s", (logins, words) => {
    expect(loginChoices(logins)).toBe(words);
  });

  it.each([
    ["while the sign-in state is unknown", null],
    ["to a viewer who linked GitHub", true],
  ])("shows nothing %s", (_name, state) => {
    github.signedIn = state;
    renderWorkspace({ children: <GithubLinkPrompt logins={["theo"]} /> });
    expect(screen.queryByText(/Are you/)).toBeNull();
  });

  it("opens GitHub's sign-in page, forgets the cached answer and says to finish there", async () => {
    github.signedIn = false;
    github.signIn.mockResolvedValue({ url: "https://github.example/login/oauth" });
    renderWorkspace({ children: <GithubLinkPrompt logins={["theo", "mia"]} /> });
    expect(screen.getByText(/Are you @theo or @mia\?/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Connect GitHub" }));
    await waitFor(() => expect(screen.getByText("Finish connecting in your browser. GitHub updates will name you from then on.")).toBeTruthy());
    expect(github.signIn).toHaveBeenCalledWith({ act: true });
    expect(github.opened).toHaveBeenCalledWith("https://github.example/login/oauth");
    expect(github.cleared).toHaveBeenCalled();
  });
});
