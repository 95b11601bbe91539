import { afterEach, describe, expect, it, vi } from "vitest";
import * as request from "../api/request";
import { clearGithubSignInCache, githubSignedIn } from "./githubSignIn";

afterEach(() => {
  clearGithubSignInCache();
  vi.restoreAllMocks();
});

function answering(settings: unknown, links: unknown) {
  return vi.spyOn(request, "apiRequest").mockImplementation((_s, _t, _w, _m, path) =>
    path === "/api/workspace/github" ? Promise.resolve(settings) : path === "/api/workspace/github/links" ? Promise.resolve(links) : Promise.reject(new Error(path)),
  );
}

describe("whether this member signed in with GitHub", () => {
  it.each([
    ["sign-in off", { signIn: false }, [], null],
    ["no link", { signIn: true }, [{ memberId: "other", signedInAt: "2026-01-01" }], false],
    ["a link an owner added", { signIn: true }, [{ memberId: "me", signedInAt: null }], false],
    ["signed in", { signIn: true }, [{ memberId: "me", signedInAt: "2026-01-01" }], true],
  ])("%s", async (_what, settings, links, expected) => {
    answering(settings, links);
    expect(await githubSignedIn("https://s", "t", "w1", "me")).toBe(expected);
  });

  it("asks once per server, workspace and member until cleared, and answers null on a failure", async () => {
    const spy = answering({ signIn: true }, [{ memberId: "me", signedInAt: "x" }]);
    await githubSignedIn("https://s", "t", "w1", "me");
    await githubSignedIn("https://s", "t", "w1", "me");
    expect(spy).toHaveBeenCalledTimes(2);
    await githubSignedIn("https://s", "t", "w2", "me");
    expect(spy).toHaveBeenCalledTimes(4);
    clearGithubSignInCache();
    spy.mockImplementation(() => Promise.reject(new Error("down")));
    expect(await githubSignedIn("https://s", "t", "w1", "me")).toBeNull();
  });
});
