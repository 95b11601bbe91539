import { SessionProvider } from "../session/SessionProvider";
import { ToastProvider } from "../ui";
import { Screens } from "./Screens";
import "./app.css";

/** The providers every view needs, around the screen the session calls for. */
export function AppRoot() {
  return (
    <ToastProvider>
      <SessionProvider>
        <Screens />
      </SessionProvider>
    </ToastProvider>
  );
}
