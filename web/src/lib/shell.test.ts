// @vitest-environment jsdom
const host = vi.hoisted(() => ({
  inShell: false,
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  listen: vi.fn(async () => () => {}),
}));

vi.mock("./bridge", () => ({
  inShell: () => host.inShell,
  invoke: host.invoke,
  listen: host.listen,
}));

type Shell = typeof import("./shell");

/** The shell module as loaded in the app (true) or in a browser (false). */
async function load(inShell: boolean): Promise<Shell> {
  host.inShell = inShell;
  vi.resetModules();
  return import("./shell");
}

beforeEach(() => {
  host.invoke.mockReset();
  host.listen.mockClear();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("openExternal", () => {
  it.each([true, false])("opens only http, https and mailto addresses (in the app: %s)", async (inShell) => {
    const shell = await load(inShell);
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    host.invoke.mockResolvedValue(undefined);
    for (const url of ["ftp://x.org", "javascript:alert(1)", "file:///etc/passwd"]) expect(await shell.openExternal(url)).toBe(false);
    expect(await shell.openExternal("HTTPS://Example.com/a")).toBe(true);
    await shell.openExternal("mailto:ana@example.com");
    const opened = inShell ? host.invoke.mock.calls.map(([, args]) => args!.url) : open.mock.calls.map(([url]) => url);
    expect(opened).toEqual(["HTTPS://Example.com/a", "mailto:ana@example.com"]);
    if (!inShell) expect(open.mock.calls[0]!.slice(1)).toEqual(["_blank", "noopener,noreferrer"]);
  });

  it("lets the opener's failure through in the app", async () => {
    const shell = await load(true);
    host.invoke.mockRejectedValue("No program opens that address.");
    await expect(shell.openExternal("https://x.org")).rejects.toThrow("No program opens that address.");
  });
});

describe("copyText", () => {
  it("falls back to the hidden text area and gives the focus back", async () => {
    const shell = await load(false);
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: vi.fn().mockRejectedValue(new Error("denied")) } });
    const exec = vi.fn().mockReturnValue(true);
    document.execCommand = exec;
    const input = document.createElement("input");
    document.body.appendChild(input);
    input.focus();
    expect(await shell.copyText("hello")).toBe(true);
    expect(exec).toHaveBeenCalledWith("copy");
    expect(document.activeElement).toBe(input);
    expect(document.querySelector("textarea")).toBeNull();
    input.remove();
  });

  it("uses the host clipboard first in the app, and answers false when every way fails", async () => {
    const shell = await load(true);
    host.invoke.mockResolvedValue(undefined);
    expect(await shell.copyText("a")).toBe(true);
    expect(host.invoke).toHaveBeenCalledWith("clipboard_write_text", { text: "a" });

    host.invoke.mockRejectedValue("no clipboard");
    vi.stubGlobal("navigator", { ...navigator, clipboard: undefined });
    document.execCommand = vi.fn().mockReturnValue(false);
    expect(await shell.copyText("b")).toBe(false);
  });
});

describe("saveDownload", () => {
  it("downloads in a browser and answers null", async () => {
    const shell = await load(false);
    URL.createObjectURL = vi.fn(() => "blob:x");
    URL.revokeObjectURL = vi.fn();
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    expect(await shell.saveDownload("AGENTS.md", "# Agents")).toBeNull();
    expect(click).toHaveBeenCalled();
  });

  it("answers the saved path in the app and rejects with the host's sentence", async () => {
    const shell = await load(true);
    host.invoke.mockResolvedValueOnce("/home/maya/Downloads/AGENTS.md");
    expect(await shell.saveDownload("AGENTS.md", "x")).toBe("/home/maya/Downloads/AGENTS.md");
    expect(host.invoke).toHaveBeenCalledWith("save_download", { name: "AGENTS.md", contents: "x" });
    host.invoke.mockRejectedValueOnce("That's too big to save here.");
    await expect(shell.saveDownload("big.md", "x")).rejects.toThrow("That's too big to save here.");
  });
});

describe("asked once per page", () => {
  it("keeps the host name answer, a failure included", async () => {
    const outside = await load(false);
    expect([await outside.localHostname(), await outside.localHostname()]).toEqual([null, null]);

    const shell = await load(true);
    host.invoke.mockRejectedValue("no name");
    expect(await shell.localHostname()).toBeNull();
    host.invoke.mockResolvedValue("maya-laptop");
    expect(await shell.localHostname()).toBeNull();
    expect(host.invoke).toHaveBeenCalledTimes(1);
  });

  it("remembers a refused notification permission", async () => {
    const shell = await load(false);
    const requestPermission = vi.fn().mockResolvedValue("denied");
    const Notice = vi.fn();
    vi.stubGlobal("Notification", Object.assign(Notice, { permission: "default", requestPermission }));
    expect(await shell.showSystemNotification("Hi", "there")).toBe(false);
    expect(await shell.showSystemNotification("Hi", "again")).toBe(false);
    expect(requestPermission).toHaveBeenCalledTimes(1);
    expect(Notice).not.toHaveBeenCalled();
  });
});

describe("system notifications", () => {
  it("in the app: sends the notice with the system sound and target, and listens for clicks once", async () => {
    const shell = await load(true);
    host.invoke.mockImplementation(async (command) => (command === "notification_permission_granted" ? true : undefined));
    const target = { kind: "conversation" as const, id: "r1" };
    expect(await shell.showSystemNotification("Title", "Body", { systemSound: true, target })).toBe(true);
    expect(await shell.showSystemNotification("Quiet", "Body")).toBe(true);
    const sends = host.invoke.mock.calls.filter(([command]) => command === "notification_send").map(([, args]) => args);
    expect(sends).toEqual([
      { title: "Title", body: "Body", sound: shell.SYSTEM_SOUND, extra: { target } },
      { title: "Quiet", body: "Body" },
    ]);
    expect(host.listen).toHaveBeenCalledTimes(1);
  });

  it("in a browser: a click on a message notice jumps to the message", async () => {
    const shell = await load(false);
    const created: { onclick?: () => void; options: NotificationOptions }[] = [];
    class FakeNotification {
      static permission = "granted";
      onclick?: () => void;
      constructor(
        readonly title: string,
        readonly options: NotificationOptions,
      ) {
        created.push(this);
      }
    }
    vi.stubGlobal("Notification", FakeNotification);
    vi.spyOn(window, "focus").mockImplementation(() => {});
    const jumps: unknown[] = [];
    const onJump = (event: Event) => jumps.push((event as CustomEvent).detail);
    window.addEventListener("quorvane:jump", onJump);
    const target = { kind: "message" as const, roomId: "r1", messageId: "m1", parentId: null };
    await shell.showSystemNotification("Theo", "Hi", { target });
    expect(created[0]!.options).toEqual({ body: "Hi", silent: true });
    created[0]!.onclick!();
    expect(jumps).toEqual([{ roomId: "r1", messageId: "m1", parentId: null }]);
    window.removeEventListener("quorvane:jump", onJump);
  });

  it("clears the badge for 0 instead of showing it", async () => {
    const shell = await load(true);
    host.invoke.mockResolvedValue(undefined);
    shell.setBadgeCount(3);
    shell.setBadgeCount(0);
    expect(host.invoke.mock.calls).toEqual([
      ["window_set_badge_count", { count: 3 }],
      ["window_set_badge_count", { count: null }],
    ]);
  });
});

describe("names and folders", () => {
  it("offers a computer name nobody has taken yet", async () => {
    const { defaultComputerName } = await load(false);
    expect(defaultComputerName("", "build-box_01.local", [], "PC")).toBe("Someone's PC");
    expect(defaultComputerName(" ", "build-box_01.local", ["Someone's PC"], "PC")).toBe("build box 01");
    expect(defaultComputerName(null, "build-box_01.LOCAL", ["Someone's PC", "build box 01"], "PC")).toBe("Someone's PC (app)");
    expect(defaultComputerName("Maya Chen", null, ["Maya's Mac"], "Mac")).toBe("Maya's Mac (app)");
  });

  it("answers home-relative folders, and null outside the app", async () => {
    const outside = await load(false);
    expect(await outside.pickAgentFolder("~/code")).toBeNull();

    const shell = await load(true);
    const picks = ["/home/maya", "/home/maya/code/harbor", "/srv/work", null];
    host.invoke.mockImplementation(async (command) => (command === "home_dir" ? "/home/maya/" : picks.shift()));
    const answers = [];
    for (let i = 0; i < 4; i++) answers.push(await shell.pickAgentFolder("~/code"));
    expect(answers).toEqual(["~", "~/code/harbor", "/srv/work", null]);
    const dialog = host.invoke.mock.calls.find(([command]) => command === "dialog_open")![1];
    expect(dialog).toEqual({ directory: true, multiple: false, defaultPath: "/home/maya/code", title: "Choose the agent's folder" });
  });

  it("keeps do-not-disturb until its end", async () => {
    const shell = await load(false);
    shell.setQuietUntil(new Date(Date.now() + 60_000).toISOString());
    expect(shell.isQuiet()).toBe(true);
    expect(shell.isQuiet(Date.now() + 61_000)).toBe(false);
    shell.setQuietUntil(null);
    expect(shell.isQuiet()).toBe(false);
  });
});

describe("frames that leave for a page of their own", () => {
  it("in the app: hands over each address the host tells, and stops listening when asked", async () => {
    const shell = await load(true);
    const unlisten = vi.fn();
    host.listen.mockResolvedValueOnce(unlisten);
    const heard: string[] = [];
    const stop = shell.listenFrameNavigations((url) => heard.push(url));
    const [[event, handler]] = host.listen.mock.calls as unknown as [[string, (payload: unknown) => void]];
    expect(event).toBe("frame:navigating");
    for (const payload of [null, "https://a.example/", { url: 5 }, { url: "" }, { url: "https://b.example/page" }]) handler(payload);
    expect(heard).toEqual(["https://b.example/page"]);
    await Promise.resolve();
    stop();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("in a browser: hears nothing", async () => {
    const shell = await load(false);
    shell.listenFrameNavigations(() => undefined)();
    expect(host.listen).not.toHaveBeenCalled();
  });
});
