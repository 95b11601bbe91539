import { Button, Modal } from "../ui";
import type { SwitchConfirm } from "./context";

/** "Leave the huddle in …?": asked before joining another huddle. */
export function SwitchQuestion({ confirm, onClose }: { confirm: SwitchConfirm; onClose: () => void }) {
  return (
    <Modal
      width={420}
      header={confirm.title}
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button
            autoFocus
            onClick={() => {
              const run = confirm.run;
              onClose();
              run();
            }}
          >
            {confirm.confirm}
          </Button>
        </>
      }
    >
      <p>{confirm.body}</p>
    </Modal>
  );
}
