import { browserSocket } from "../api/events";
import type { AccountStore } from "../session/accounts";
import { SessionProvider } from "../session/SessionProvider";
import { ToastProvider } from "../ui";
import { Screens } from "./Screens";
import "./app.css";

/**
 * The providers every view needs, around the screen the session calls for. `store` stands in for
 * this device's accounts when the first screens are drawn ahead of time.
 */
export function AppRoot({ store }: { store?: AccountStore }) {
  return (
    <ToastProvider>
      <SessionProvider store={store} openStreamSocket={browserSocket}>
        <Screens />
      </SessionProvider>
    </ToastProvider>
  );
}
