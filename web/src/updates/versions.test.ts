import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { APP_VERSION, compareAppAndServer, compareVersions, isPatchDifference, noticeKey } from "./versions";
import { featureErrorMessage, findDesktopDownload, missingFeatures } from "./server";
import { SERVER_FEATURES } from "../api/features";
import { ApiError } from "../api/request";

describe("versions", () => {
  it("keeps the interface's version equal to the host's", () => {
    const header = readFileSync(resolve(import.meta.dirname, "../../../shell/config/config.h"), "utf8");
    expect(header).toContain(`kVersion = "${APP_VERSION}"`);
  });

  it.each<[string, string, "pos" | "neg" | "zero"]>([
    ["1.2.3-rc.10", "1.2.3-rc.9", "pos"],
    ["1.2.3", "1.2.3-beta", "pos"],
    ["1.2.3-beta", "1.2.3", "neg"],
    ["v1.2.3", "1.2.3", "zero"],
    ["1.2.3+build.5", "1.2.3", "zero"],
    ["1.2", "9.9.9", "zero"],
    ["0.7.0", "0.6.9", "pos"],
    ["0.6.9", "0.10.0", "neg"],
  ])("compareVersions(%s, %s) is %s", (a, b, sign) => {
    const result = compareVersions(a, b);
    expect(sign === "pos" ? result > 0 : sign === "neg" ? result < 0 : result === 0).toBe(true);
  });

  it.each<[string | null, string | null, string, boolean]>([
    ["0.6.9", "0.6.8", "app-newer:0.6.9:0.6.8", true],
    ["0.6.9", "0.7.0", "app-older:0.6.9:0.7.0", false],
    ["0.6.9", "1.0.0", "app-older:0.6.9:1.0.0", false],
    ["0.6.9", null, "app-newer:0.6.9:old", false],
    ["0.6.9", "0.6.9", "same:0.6.9:0.6.9", false],
  ])("app %s and server %s give the notice key %s", (app, server, key, patch) => {
    const result = compareAppAndServer(app, server);
    expect(noticeKey(result, app!, server)).toBe(key);
    expect(isPatchDifference(result)).toBe(patch);
  });
});

describe("findDesktopDownload", () => {
  afterEach(() => vi.unstubAllGlobals());
  const manifest = (platforms: object, ok = true) =>
    vi.stubGlobal("fetch", vi.fn().mockResolvedValue({ ok, json: async () => ({ components: { desktop: { version: "0.7.0", platforms } } }) }));

  it.each<[string, object, string | null, { version: string; url: string } | null]>([
    ["only an msi", { "windows-x86_64": { msi: { url: "https://dl.example/q.msi" } } }, "windows-x86_64", { version: "0.7.0", url: "https://dl.example/q.msi" }],
    ["the installer before the msi", { "windows-x86_64": { msi: { url: "https://dl.example/q.msi" }, "setup.exe": { url: "https://dl.example/q.exe" } } }, "windows-x86_64", { version: "0.7.0", url: "https://dl.example/q.exe" }],
    ["neither kind", { "windows-x86_64": { zip: { url: "https://dl.example/q.zip" } } }, "windows-x86_64", null],
    ["a plain http address", { "linux-x86_64": { deb: { url: "http://dl.example/q.deb" } } }, "linux-x86_64", null],
    ["an unknown platform", {}, "plan9-mips", null],
    ["no platform", {}, null, null],
  ])("%s", async (_, platforms, platform, found) => {
    manifest(platforms);
    expect(await findDesktopDownload(platform)).toEqual(found);
  });

  it("gives null for a failed answer or a failed request", async () => {
    manifest({ "linux-x86_64": { deb: { url: "https://x/q.deb" } } }, false);
    expect(await findDesktopDownload("linux-x86_64")).toBeNull();
    vi.stubGlobal("fetch", vi.fn().mockRejectedValue(new TypeError("offline")));
    expect(await findDesktopDownload("linux-x86_64")).toBeNull();
  });
});

describe("missing features and their error text", () => {
  const lacking = { name: "Harbor Lab", capabilities: { features: ["inbox"] } };
  it("lists what the server lacks in table order, nothing when it has everything", () => {
    expect(missingFeatures(lacking)).toEqual(Object.keys(SERVER_FEATURES).filter((id) => id !== "inbox"));
    expect(missingFeatures({ capabilities: { features: Object.keys(SERVER_FEATURES) } })).toEqual([]);
  });

  it.each<[string, unknown, string]>([
    ["a 404 for a missing feature", new ApiError("Not found.", 404), "This needs a newer Quorvane server (Harbor Lab's is out of date)."],
    ["a 404 for a listed feature", Object.assign(new ApiError("No such page.", 404)), "No such page."],
    ["a 500 for a missing feature", new ApiError("Server trouble.", 500), "Server trouble."],
    ["a thrown text", "Plain words.", "Plain words."],
  ])("%s", (name, error, text) => {
    expect(featureErrorMessage(error, lacking, name.includes("listed") ? "inbox" : "knowledge")).toBe(text);
  });
});
