import { describe, expect, it } from "vitest";
import { githubAppSignature, type GithubAppSettings } from "./feeds";
import { GITHUB_WAIT_LIMIT_MS, githubConnectedToast, nextGithubWait, removedInstallationText, type GithubWait } from "./githubApp";

const blank: GithubAppSettings = { configured: false, verifiedAt: null, installations: [] };
const madeNowhere: GithubAppSettings = { configured: true, verifiedAt: "2026-12-14T08:00:00Z", installations: [] };
const onAcme: GithubAppSettings = { ...madeNowhere, installations: [{ id: 7, account: "acme", type: "Organization" }] };
const onTwo: GithubAppSettings = { ...madeNowhere, installations: [...onAcme.installations!, { id: 9, account: "octo", type: "User" }] };

const waitFrom = (kind: GithubWait["kind"], settings: GithubAppSettings): GithubWait => ({ kind, since: 0, signature: githubAppSignature(settings) });

describe("waiting for GitHub's pages", () => {
  it.each([
    ["nothing changed yet", waitFrom("create", blank), blank, 60_000, { kind: "create", reload: false, toast: undefined }],
    ["a failed poll keeps waiting", waitFrom("create", blank), null, 60_000, { kind: "create", reload: false, toast: undefined }],
    ["made but installed nowhere: the install step is next", waitFrom("create", blank), madeNowhere, 60_000, { kind: "install", reload: true, toast: undefined }],
    ["made and installed", waitFrom("create", blank), onAcme, 60_000, { kind: null, reload: true, toast: "GitHub is connected on acme." }],
    ["a second account added", waitFrom("install", onAcme), onTwo, 60_000, { kind: null, reload: true, toast: "GitHub is connected on acme, octo." }],
    ["15 minutes without a change end silently", waitFrom("create", blank), onAcme, GITHUB_WAIT_LIMIT_MS, { kind: null, reload: false, toast: undefined }],
  ] as const)("%s", (_name, wait, settings, now, expected) => {
    const step = nextGithubWait(wait, settings, now);
    expect({ kind: step.wait?.kind ?? null, reload: step.reload, toast: step.toast }).toEqual(expected);
  });

  it("keeps the start time when the create wait becomes an install wait, so the limit still counts from the first click", () => {
    const step = nextGithubWait({ ...waitFrom("create", blank), since: 1234 }, madeNowhere, 5000);
    expect(step.wait).toEqual({ kind: "install", since: 1234, signature: githubAppSignature(madeNowhere) });
    // The next poll with the same answer waits on; only an installation ends it.
    expect(nextGithubWait(step.wait!, madeNowhere, 8000).wait).toBe(step.wait);
  });

  it("says the connection without accounts when the app is installed nowhere", () => {
    expect(githubConnectedToast(madeNowhere)).toBe("GitHub is connected.");
  });
});

describe("removing an installation", () => {
  it.each([
    [{ removed: 0, keptOnGithub: false }, "acme removed."],
    [{ removed: 1, keptOnGithub: false }, "acme removed: 1 room stopped following its repositories."],
    [{ removed: 3, keptOnGithub: true }, "acme removed: 3 rooms stopped following its repositories. It stays installed on GitHub: another workspace uses the same app."],
  ])("%o", (answer, text) => {
    expect(removedInstallationText("acme", answer)).toBe(text);
  });
});
