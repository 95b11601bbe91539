import { renderToStaticMarkup } from "react-dom/server";
import { AccountStore, NO_ACCOUNTS, type AccountsState } from "../session/accounts";
import { AppRoot } from "./AppRoot";

/**
 * The screens the app draws before it has heard from anything: the connect screen on a device
 * with no account, and the opening screen while a signed-in workspace loads. The build draws both
 * into the page (see `boot-first-screen.js`), so the window shows them before the app's script has
 * run; the app then adopts their elements as its own first render.
 */
export type FirstScreen = "connect" | "opening";

export const FIRST_SCREENS: readonly FirstScreen[] = ["connect", "opening"];

/** A stand-in account: the opening screen shows nothing of it. */
const SIGNED_IN: AccountsState = {
  accounts: [{ server: "https://quorvane.example.com", token: "-", userId: "-", name: "", email: "" }],
  active: { server: "https://quorvane.example.com", workspaceId: null },
  pendingServer: null,
};

/** The markup of the app's first render on a device in the state `screen` stands for. */
export function firstScreenMarkup(screen: FirstScreen): string {
  const store = new AccountStore(null, screen === "opening" ? SIGNED_IN : NO_ACCOUNTS);
  return renderToStaticMarkup(<AppRoot store={store} />);
}
