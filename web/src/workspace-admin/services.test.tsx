import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import {
  ServiceErrorNote,
  mailBody,
  mailDraft,
  mailSummary,
  mailValid,
  portDigits,
  portError,
  storageBody,
  storageDraft,
  storageProvider,
  storageSummary,
  storageValid,
  type WorkspaceSettings,
} from "./services";

// Rendering whole sections is slow on a busy machine; the time limit is not what these check.
vi.setConfig({ testTimeout: 30_000 });

const settings = (change: Partial<WorkspaceSettings> = {}): WorkspaceSettings => ({ storage: null, mail: null, canStoreSecrets: true, ...change });
const bucket = { endpoint: "https://acme.r2.cloudflarestorage.com", region: "auto", bucket: "team-files", accessKeyId: "AK", forcePathStyle: true, prefix: "quorvane/", secretSet: true };
const smtp = { host: "smtp.example.com", port: 587, secure: false, user: "", from: "Team <team@example.com>", passwordSet: false };

describe("storage and e-mail rules", () => {
  it("names the provider by the endpoint's host", () => {
    const cases: [string, string][] = [
      ["", "AWS S3"],
      ["https://s3.eu-west-1.amazonaws.com", "AWS S3"],
      ["https://acme.r2.cloudflarestorage.com", "Cloudflare R2"],
      ["https://s3.us-west-004.backblazeb2.com", "Backblaze B2"],
      ["https://s3.us-east-1.wasabisys.com", "Wasabi"],
      ["http://minio.lan:9000", "minio.lan"],
      ["not a url", "not a url"],
      ["https://evilamazonaws.com", "evilamazonaws.com"],
    ];
    for (const [endpoint, provider] of cases) expect([endpoint, storageProvider(endpoint)]).toEqual([endpoint, provider]);
  });

  it("sums up each service for owners and members", () => {
    const owner = (s: WorkspaceSettings | null) => ({ isOwner: true, settings: s });
    const member = { isOwner: false, settings: null };
    expect(storageSummary(owner(settings({ storage: bucket })), true)).toBe("Cloudflare R2 · team-files/quorvane");
    expect(storageSummary(owner(settings()), true)).toBe("Files, photos and custom emoji are kept in the server's bucket.");
    expect(storageSummary(owner(settings()), false)).toBe("Off. Connect a bucket so people can attach files and add photos.");
    expect(storageSummary(member, false)).toBe("Off. Files, photos and custom emoji need it.");
    expect(mailSummary(owner(settings({ mail: smtp })), true)).toBe("smtp.example.com · from Team <team@example.com>");
    expect(mailSummary(owner(null), true)).toBe("Invites go out with the server's email settings.");
    expect(mailSummary(owner(null), false)).toBe("Off. Add an SMTP server so invites can be emailed.");
    expect(mailSummary(member, false)).toBe("Off. Share the invite code instead.");
  });

  it("keeps only digits in the port and accepts 1 to 65535", () => {
    expect(portDigits("58a7")).toBe("587");
    expect(portDigits("")).toBe("");
    for (const [port, error] of [["587", null], ["", "1 to 65535"], ["0", "1 to 65535"], ["65536", "1 to 65535"], ["65535", null]] as const) {
      expect([port, portError(port)]).toEqual([port, error]);
    }
  });

  it("decides when each form may be saved", () => {
    const s = { ...storageDraft(null), endpoint: "https://x", bucket: "b", accessKeyId: "k" };
    expect([storageValid(s, false), storageValid({ ...s, secret: "x" }, false), storageValid(s, true), storageValid({ ...s, bucket: "  " }, true)]).toEqual([false, true, true, false]);
    const m = { ...mailDraft(null), host: "smtp.x", from: "a@b.c" };
    expect(m.port).toBe("587");
    expect([mailValid(m, false), mailValid({ ...m, user: "me" }, false), mailValid({ ...m, user: "me" }, true), mailValid({ ...m, user: "me", password: "p" }, false), mailValid({ ...m, port: "" }, false)]).toEqual([
      true,
      false,
      true,
      true,
      false,
    ]);
  });

  it("never sends an empty secret, not even as an empty text", () => {
    const draft = { ...storageDraft(bucket), endpoint: "  https://acme.r2.cloudflarestorage.com " };
    expect(storageBody(draft)).toEqual({ endpoint: "https://acme.r2.cloudflarestorage.com", region: "auto", bucket: "team-files", accessKeyId: "AK", prefix: "quorvane/", forcePathStyle: true });
    expect(storageBody({ ...draft, secret: "s3cret" }).secretAccessKey).toBe("s3cret");
    expect("password" in mailBody(mailDraft(smtp))).toBe(false);
    expect(mailBody({ ...mailDraft(smtp), password: "pw" })).toMatchObject({ port: 587, password: "pw" });
  });

  it("shows a server message without its dotted code, starting with a capital", () => {
    const cases: [string, string][] = [
      ["storage.unreachable: couldn't reach the bucket.", "Couldn't reach the bucket."],
      ["a.b.c: x", "X"],
      ["plain: keeps its colon", "Plain: keeps its colon"],
      ["Already fine.", "Already fine."],
    ];
    for (const [message, shown] of cases) {
      const { unmount } = render(<ServiceErrorNote message={message} />);
      expect(screen.getByRole("alert")).toHaveTextContent(shown);
      unmount();
    }
  });
});

describe("useWorkspaceServices", () => {
  const record = { storage: null, mail: null, canStoreSecrets: true };
  const workspace = (role: "owner" | "member", workspaceSettings: () => Promise<unknown>) => ({
    api: { workspaceSettings: vi.fn(workspaceSettings) } as never,
    me: { id: "m", kind: "human" as const, handle: "m", displayName: "M", role },
    reload: vi.fn(() => Promise.resolve()),
  });

  it("loads for owners once per client, never for members, and keeps what was saved", async () => {
    const { renderHook, waitFor, act } = await import("@testing-library/react");
    const { useWorkspaceServices } = await import("./services");
    const member = workspace("member", () => Promise.resolve(record));
    const asMember = renderHook(() => useWorkspaceServices(member));
    expect(asMember.result.current.settings).toBeNull();
    expect((member.api as unknown as { workspaceSettings: () => void }).workspaceSettings).not.toHaveBeenCalled();

    const owner = workspace("owner", () => Promise.resolve(record));
    const first = renderHook(() => useWorkspaceServices(owner));
    await waitFor(() => expect(first.result.current.settings).toEqual(record));
    const saved = { ...record, mail: { host: "smtp.x", port: 587, secure: false, user: "", from: "a@b.co", passwordSet: false } };
    act(() => first.result.current.saved(saved));
    expect(owner.reload).toHaveBeenCalled();
    first.unmount();
    const again = renderHook(() => useWorkspaceServices(owner));
    expect(again.result.current.settings).toEqual(saved);
    expect((owner.api as unknown as { workspaceSettings: () => void }).workspaceSettings).toHaveBeenCalledTimes(1);

    const failing = workspace("owner", () => Promise.reject(new Error("The server answered 500.")));
    const broken = renderHook(() => useWorkspaceServices(failing));
    await waitFor(() => expect(broken.result.current.loadError).toBe("The server answered 500."));
  });
});
