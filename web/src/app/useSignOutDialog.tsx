import { useState, type ReactNode } from "react";
import { useSession } from "../session/SessionProvider";
import { Button, Modal, useToast } from "../ui";

/** The shared "Sign out of Quorvane?" confirmation: `ask` opens it, `dialog` goes in the caller's tree. */
export function useSignOutDialog(): { ask: () => void; dialog: ReactNode } {
  const session = useSession();
  const toast = useToast();
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);

  const signOut = async () => {
    setBusy(true);
    try {
      await session.signOut();
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
    } finally {
      setBusy(false);
      setOpen(false);
    }
  };

  const close = busy ? undefined : () => setOpen(false);
  const dialog = open ? (
    <Modal
      width={400}
      header="Sign out of Quorvane?"
      onClose={close}
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={() => setOpen(false)}>
            Cancel
          </Button>
          <Button variant="danger" icon="log-out" disabled={busy} onClick={signOut}>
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
