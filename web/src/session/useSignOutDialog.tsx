import { useState, type ReactNode } from "react";
import { useSession } from "./SessionProvider";
import { Button, Modal, useToast } from "../ui";

/** The shared "Sign out of Quorvane?" confirmation: `ask` opens it, `dialog` goes in the caller's tree. */
export function useSignOutDialog(): { ask: () => void; dialog: ReactNode } {
  const session = useSession();
  const toast = useToast();
  const [open, setOpen] = useState(false);

  // Signing out removes the account on this device at once; it never waits on the server.
  const signOut = () => {
    setOpen(false);
    session.signOut().catch((failure: unknown) => toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" }));
  };

  const close = () => setOpen(false);
  const dialog = open ? (
    <Modal
      width={400}
      header="Sign out of Quorvane?"
      onClose={close}
      footer={
        <>
          <Button variant="secondary" onClick={close}>
            Cancel
          </Button>
          <Button variant="danger" icon="log-out" onClick={signOut}>
            Sign out
          </Button>
        </>
      }
    >
      This signs this device out. You'll need your email and password to get back in. Your other devices stay signed in.
    </Modal>
  ) : null;

  return { ask: () => setOpen(true), dialog };
}
