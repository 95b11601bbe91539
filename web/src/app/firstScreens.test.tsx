import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { act } from "react";
import { flushSync } from "react-dom";
import { createRoot, hydrateRoot } from "react-dom/client";

// The opening screen starts the workspace's download and asks the server who is signed in; neither
// answers here, so the first render stays what it is.
vi.mock("./lazyViews", () => ({
  loadOnboarding: () => new Promise(() => {}),
  workspaceWindowCode: { load: () => new Promise(() => {}), current: () => null },
}));
vi.mock("../api/client", async (original) => ({
  ...(await original<typeof import("../api/client")>()),
  createApiClient: () => ({ me: () => new Promise(() => {}), workspaces: () => new Promise(() => {}) }),
}));

const bootScript = readFileSync(resolve(import.meta.dirname, "../../public/boot-first-screen.js"), "utf8");
const ENTRY = "/assets/main-entry.js";

const A = "https://a.example.com";
const B = "https://b.example.com";
const account = (server: string, token = "tok") => ({ server, token, userId: "u1", name: "Ada", email: "ada@example.com" });
const accounts = (value: unknown) => ({ "quorvane.accounts.v2": JSON.stringify(value) });

/** The templates the build writes into the page (it renders them outside the desktop app). */
async function pageTemplates(): Promise<string> {
  const { FIRST_SCREENS, firstScreenMarkup } = await import("./firstScreens");
  return FIRST_SCREENS.map((screen) => `<template id="qv-first-${screen}">${firstScreenMarkup(screen)}</template>`).join("");
}

/** The page as the build writes it, with the device's storage as given; runs the boot script. */
async function bootPage(stored: Record<string, string>, templates?: string) {
  const page = templates ?? (await pageTemplates());
  window.localStorage.clear();
  for (const [key, value] of Object.entries(stored)) window.localStorage.setItem(key, value);
  document.head.innerHTML = `<link rel="modulepreload" crossorigin href="${ENTRY}" data-qv-entry>`;
  document.body.innerHTML = '<div id="root"></div>' + page;
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the boot script as the page does
  new Function(bootScript)();
  return document.getElementById("root")!;
}

/** The app's own first render on this device, into a container of its own. */
async function appFirstRender(): Promise<HTMLElement> {
  const { AppRoot } = await import("./AppRoot");
  const { AccountStore } = await import("../session/accounts");
  const container = document.createElement("div");
  flushSync(() => createRoot(container).render(<AppRoot store={new AccountStore(null)} />));
  return container;
}

/** The markup as a picture: without the copy's inertness and focus mark, styles in one spelling. */
function picture(element: HTMLElement): string {
  const copy = element.cloneNode(true) as HTMLElement;
  for (const node of copy.querySelectorAll("[inert]")) node.removeAttribute("inert");
  for (const node of copy.querySelectorAll("[data-qv-autofocus]")) node.removeAttribute("data-qv-autofocus");
  for (const node of copy.querySelectorAll<HTMLElement>("[style]")) node.setAttribute("style", node.style.cssText);
  return copy.innerHTML;
}

function shownScreen(root: HTMLElement): string | null {
  if (!root.firstChild) return null;
  if (root.querySelector("h1")?.textContent === "Connect to your server") return "connect";
  if (root.querySelector(".qv-loading")) return "opening";
  return "something else";
}

// The boot script waits a frame before it starts the app: each test settles its own waits.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  window.localStorage.clear();
  document.head.innerHTML = "";
  document.body.innerHTML = "";
});

describe("the first screen drawn ahead of the app", () => {
  it.each<[string, Record<string, string>, string | null]>([
    ["nothing stored", {}, "connect"],
    ["a blank address left by an older version", { "quorvane.server": "  " }, "connect"],
    ["an address left by an older version (its sign-in screen)", { "quorvane.server": A }, null],
    ["a record that isn't JSON", { "quorvane.accounts.v2": "{oops" }, "connect"],
    ["a record without accounts, beside an older address", { ...accounts({ active: null }), "quorvane.server": A }, null],
    ["a signed-in account", accounts({ accounts: [account(A)], active: { server: A, workspaceId: "w1" } }), "opening"],
    ["an account that isn't the active one", accounts({ accounts: [account(A)], active: null }), "connect"],
    ["an active server whose account has no token", accounts({ accounts: [account(A, "")], active: { server: A } }), "connect"],
    ["a server chosen but not signed in to", accounts({ accounts: [account(A)], active: { server: A }, pendingServer: B }), null],
    ["a pending server that is the signed-in one", accounts({ accounts: [account(A)], active: { server: A }, pendingServer: A }), "opening"],
  ])("with %s, shows the screen the app opens on, or none", async (_, stored, expected) => {
    const root = await bootPage(stored);
    expect(shownScreen(root)).toBe(expected);
    const app = await appFirstRender();
    if (expected) {
      expect(picture(root)).toBe(picture(app));
    } else {
      // The app opens on a screen that isn't drawn ahead: nothing stands in for it.
      expect(["connect", "opening"]).not.toContain(shownScreen(app));
    }
  });

  it("makes the copy inert and starts the app's script once", async () => {
    const root = await bootPage({});
    expect([...root.children].every((child) => child.hasAttribute("inert"))).toBe(true);
    expect(root.querySelector("[autofocus]")).toBeNull();
    expect(document.head.querySelector("script")).toBeNull();
    vi.advanceTimersByTime(250);
    const scripts = [...document.head.querySelectorAll("script")];
    expect(scripts.map((s) => [s.type, new URL(s.src).pathname])).toEqual([["module", ENTRY]]);
  });

  it("leaves a development page, which starts the app itself, alone", async () => {
    await bootPage({});
    document.head.innerHTML = "";
    document.body.innerHTML = '<div id="root"></div><template id="qv-first-connect"><p>copy</p></template>';
    // eslint-disable-next-line @typescript-eslint/no-implied-eval -- runs the boot script as the page does
    new Function(bootScript)();
    expect(document.getElementById("root")!.firstChild).toBeNull();
    expect(document.querySelector("script")).toBeNull();
  });
});

describe("the app adopting the copy", () => {
  it.each<[string, Record<string, string>]>([
    ["connect", {}],
    ["opening", accounts({ accounts: [account(A)], active: { server: A } })],
  ])("takes over the %s screen's own elements, which then take input", async (screen, stored) => {
    const root = await bootPage(stored);
    const copied = root.firstElementChild;
    const { AppRoot } = await import("./AppRoot");
    const { AccountStore } = await import("../session/accounts");
    const { FirstScreenAdopted, holdsFirstScreenCopy } = await import("./firstScreenAdoption");
    expect(holdsFirstScreenCopy(root)).toBe(true);
    const mismatches: unknown[] = [];
    await act(async () => {
      hydrateRoot(
        root,
        <>
          <AppRoot store={new AccountStore(null)} />
          <FirstScreenAdopted root={root} />
        </>,
        { onRecoverableError: (error) => mismatches.push(error) },
      );
    });
    expect(mismatches).toEqual([]);
    expect(root.firstElementChild).toBe(copied);
    expect(root.querySelector("[inert]")).toBeNull();
    if (screen === "connect") expect(document.activeElement).toBe(root.querySelector("input"));
  });
});

describe("the first screen in the desktop app", () => {
  let templates = "";
  beforeEach(async () => {
    templates = await pageTemplates();
    vi.resetModules();
    (globalThis as { qt?: unknown }).qt = { webChannelTransport: { send() {}, onmessage: null } };
  });
  afterEach(() => {
    delete (globalThis as { qt?: unknown }).qt;
    vi.restoreAllMocks();
    vi.resetModules();
  });

  it.each<[string, Record<string, string>]>([
    ["connect", {}],
    ["opening", accounts({ accounts: [account(A)], active: { server: A } })],
  ])("draws the %s screen without the browser's window lights, as the app does", async (_, stored) => {
    expect(templates).toContain("qv-titlebar__light");
    const root = await bootPage(stored, templates);
    expect(root.querySelector(".qv-titlebar")).toBeNull();
    expect(picture(root)).toBe(picture(await appFirstRender()));
  });

  it("draws nothing ahead on macOS, where the app draws a title bar strip the templates lack", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/537.36");
    const root = await bootPage({}, templates);
    expect(root.firstChild).toBeNull();
    expect(document.head.querySelector("script")).not.toBeNull();
  });
});
