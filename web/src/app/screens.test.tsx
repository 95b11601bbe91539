import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ApiClient } from "../api/client";
import { ApiError, NOT_A_SERVER } from "../api/request";
import type { Me } from "../api/types";
import { AccountStore } from "../session/accounts";
import { SessionProvider } from "../session/SessionProvider";
import { ToastProvider } from "../ui";
import { Screens } from "./Screens";
import { ConnectServerScreen } from "./ConnectServerScreen";
import type { ReactNode } from "react";

const checkServer = vi.fn<(server: string) => Promise<unknown>>();
vi.mock("../api/request", async (original) => ({
  ...(await original<typeof import("../api/request")>()),
  checkServer: (server: string) => checkServer(server),
}));

const login = vi.fn();
const signup = vi.fn();
vi.mock("../api/client", async (original) => ({
  ...(await original<typeof import("../api/client")>()),
  createApiClient: () => ({ login, signup }),
}));

const workspaceCodeAsked = vi.fn();
vi.mock("./lazyViews", async (original) => {
  const real = await original<typeof import("./lazyViews")>();
  return {
    ...real,
    workspaceWindowCode: {
      ...real.workspaceWindowCode,
      load: () => {
        workspaceCodeAsked();
        return real.workspaceWindowCode.load();
      },
    },
  };
});

const A = "https://a.example.com";
const account = (server: string) => ({ server, token: "tok", userId: "u1", name: "Ada", email: "ada@example.com" });
const meIn = (workspaceId: string | null): Me => ({
  user: { id: "u1", name: "Ada", email: "ada@example.com" },
  member: workspaceId ? { id: "m1", kind: "human", handle: "ada", displayName: "Ada" } : undefined,
  workspace: workspaceId ? { id: workspaceId, name: "Harbor", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off" } } : null,
  workspaces: workspaceId ? [{ id: workspaceId, name: "Harbor" }] : [],
});

function renderScreens(
  initial: (store: AccountStore) => void,
  meAnswer: () => Promise<Me> = () => new Promise(() => {}),
  ui: ReactNode = <Screens />,
) {
  const store = new AccountStore(null);
  initial(store);
  const makeClient = () =>
    ({ me: meAnswer, workspaces: () => new Promise(() => {}), logout: () => Promise.resolve({}) }) as unknown as ApiClient;
  render(
    <ToastProvider>
      <SessionProvider store={store} makeClient={makeClient} listenUnauthorized={() => () => {}}>
        {ui}
      </SessionProvider>
    </ToastProvider>,
  );
  return store;
}

const heading = () => screen.queryByRole("heading", { level: 1 })?.textContent ?? null;

beforeEach(() => {
  window.localStorage.clear();
  checkServer.mockReset();
  login.mockReset();
  signup.mockReset();
  workspaceCodeAsked.mockReset();
});

describe("Screens", () => {
  it.each([
    ["no account and no pending server", () => {}, undefined, "Connect to your server"],
    ["a pending server without an account", (s: AccountStore) => s.setPendingServer(A), undefined, "Sign in"],
    ["an account while its person loads", (s: AccountStore) => s.signedIn(account(A), "w1"), undefined, null],
    ["an account whose server fails", (s: AccountStore) => s.signedIn(account(A), "w1"), () => Promise.reject(new ApiError("The server answered 502.", 502)), "Can't reach a.example.com."],
    ["an account without a workspace", (s: AccountStore) => s.signedIn(account(A), null), () => Promise.resolve(meIn(null)), "Join your team, or start one."],
  ])("shows the right screen for %s", async (_, initial, answer, expected) => {
    renderScreens(initial, answer);
    await act(async () => {});
    await waitFor(() => expect(heading()).toBe(expected), { timeout: 5000 });
    if (expected === null) expect(screen.getByRole("status")).toHaveTextContent("Opening your workspace…");
  });

  it("opens the main window for a person in a workspace, keyed by server and workspace", async () => {
    renderScreens((s) => s.signedIn(account(A), "w1"), () => Promise.resolve(meIn("w1")));
    await waitFor(() => expect(document.querySelector(".qv-main")).not.toBeNull(), { timeout: 5000 });
  });

  it("offers to cancel the sign-in of another server only while an account is open", async () => {
    const store = renderScreens((s) => s.signedIn(account(A), "w1"), () => Promise.resolve(meIn("w1")));
    await waitFor(() => expect(document.querySelector(".qv-main")).not.toBeNull(), { timeout: 5000 });
    act(() => store.setPendingServer("https://b.example.com"));
    expect(heading()).toBe("Sign in");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(store.snapshot.pendingServer).toBeNull();
    expect(document.querySelector(".qv-main")).not.toBeNull();
  });

  it("does nothing on Escape at the sign-in of the only account's server", () => {
    const store = renderScreens((s) => s.setPendingServer(A));
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(store.snapshot.pendingServer).toBe(A);
  });
});

describe("ConnectServerScreen", () => {
  const submit = (text: string) => {
    fireEvent.change(screen.getByRole("textbox", { name: /Server address/ }), { target: { value: text } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
  };

  it.each([
    ["an http address elsewhere", "http://chat.example.com", "The app only connects over https://, except to localhost while you develop."],
    ["localhost followed by a path", "localhost:8080/app", "The app only connects over https://, except to localhost while you develop."],
    ["an address with an account", "a.example.com/", "You're already signed in to a.example.com. Switch to it from the workspace menu."],
    ["words that aren't an address", "hello world", '"hello world" isn\'t a server address. Check it for typos; an address looks like https://quorvane.example.com.'],
    ["a mistyped numeric address, even over http", "http://127.0.0.l:8790", '"127.0.0.l:8790" isn\'t a server address. Check it for typos; an address looks like https://quorvane.example.com.'],
  ])("refuses %s without checking it", async (_, text, message) => {
    renderScreens((s) => s.signedIn(account(A), "w1"), undefined, <ConnectServerScreen onCancel={() => {}} />);
    submit(text);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(checkServer).not.toHaveBeenCalled();
  });

  it.each([
    ["answers but isn't a Quorvane server", new ApiError(NOT_A_SERVER, 0), "b.example.com answered, but it isn't a Quorvane server. Check the address."],
    ["doesn't answer", new ApiError("Can't reach b.example.com. Check the address and your connection.", 0), "No Quorvane server answered at https://b.example.com. Check the address, or ask whoever runs your server if it's up."],
  ])("explains a server that %s", async (_, failure, message) => {
    checkServer.mockRejectedValue(failure);
    renderScreens(() => {});
    submit("b.example.com");
    expect(await screen.findByText(message)).toBeInTheDocument();
    fireEvent.change(screen.getByRole("textbox", { name: /Server address/ }), { target: { value: "b.example.co" } });
    expect(screen.queryByText(message)).toBeNull();
    expect(screen.getByText("Starts with https://")).toBeInTheDocument();
  });

  it("connects to localhost with a port over plain http and moves on to sign-in", async () => {
    checkServer.mockResolvedValue({ version: "1.0.0" });
    const store = renderScreens(() => {});
    submit("localhost:8080");
    await act(async () => {});
    expect(checkServer).toHaveBeenCalledWith("http://localhost:8080");
    expect(store.snapshot.pendingServer).toBe("http://localhost:8080");
    expect(heading()).toBe("Sign in");
  });
});

describe("SignInScreen", () => {
  const fill = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

  it("needs eight characters to create an account, but not to sign in", async () => {
    renderScreens((s) => s.setPendingServer(A));
    fireEvent.click(screen.getByRole("button", { name: "Create an account" }));
    expect(heading()).toBe("Create your account");
    fill(/Your name/, "  Ada  ");
    fill(/Email/, " ada@example.com ");
    fill(/Password/, "1234567");
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await act(async () => {});
    expect(signup).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    fill(/Email/, " ada@example.com ");
    fill(/Password/, " 1234567");
    login.mockRejectedValue(new ApiError("That email and password don't match an account here.", 401));
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("That email and password don't match an account here.");
    expect(login).toHaveBeenCalledWith("ada@example.com", " 1234567");
    expect(screen.getByLabelText(/Password/)).toHaveClass("qv-input--invalid");
  });

  it("asks for the workspace's code while the server checks the password", async () => {
    login.mockReturnValue(new Promise(() => {}));
    renderScreens((s) => s.setPendingServer(A));
    fill(/Email/, "ada@example.com");
    fill(/Password/, "correct horse");
    expect(workspaceCodeAsked).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await act(async () => {});
    expect(login).toHaveBeenCalled();
    expect(workspaceCodeAsked).toHaveBeenCalled();
  });

  it("hands a successful sign-up to the session, name and email trimmed", async () => {
    signup.mockResolvedValue({ token: "new-token", me: meIn("w1") });
    const store = renderScreens((s) => s.setPendingServer(A));
    fireEvent.click(screen.getByRole("button", { name: "Create an account" }));
    fill(/Your name/, "  Ada  ");
    fill(/Email/, " ada@example.com ");
    fill(/Password/, "correct horse");
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await act(async () => {});
    expect(signup).toHaveBeenCalledWith("Ada", "ada@example.com", "correct horse");
    expect(store.snapshot.accounts).toEqual([expect.objectContaining({ server: A, token: "new-token" })]);
  });
});
