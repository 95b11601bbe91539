import { useState } from "react";
import { errorText } from "../../api/errors";
import type { Conversation } from "../../api/types";
import { Button, Spinner, useToast } from "../../ui";
import { AutomationEditor } from "./AutomationEditor";
import { AutomationRow, AutomationStatusPill } from "./parts";
import type { Automation } from "./types";
import { openAutomations, useAutomations } from "./useAutomations";
import "./automations.css";

/** The Automations tab of a room's details: the room's automations, with quick run and pause. */
export function RoomAutomationsPanel({ room, onLeave }: { room: Conversation; onLeave: () => void }) {
  const toast = useToast();
  const { list, error, put, api } = useAutomations(room.id);
  const [creating, setCreating] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);

  const act = async (automation: Automation, call: () => Promise<unknown>, done: string) => {
    setBusy(automation.id);
    try {
      const answer = await call();
      if (answer && typeof answer === "object" && "roomId" in answer && "revision" in answer) put(answer as Automation);
      toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setBusy(null);
  };

  let body;
  if (list === null) body = error ? <p className="au-error">{error}</p> : <Spinner />;
  else if (list.length === 0) body = <p className="au-empty">None yet. Make one, or ask an agent here to “turn this into an automation”.</p>;
  else
    body = list.map((automation) => (
      <AutomationRow
        key={automation.id}
        automation={automation}
        onOpen={() => {
          onLeave();
          openAutomations({ automationId: automation.id });
        }}
        actions={
          <span className="au-row__actions" onClick={(event) => event.stopPropagation()} onKeyDown={(event) => event.stopPropagation()}>
            <AutomationStatusPill automation={automation} />
            {automation.canEdit && !automation.paused ? (
              <Button size="sm" variant="secondary" icon="play" disabled={busy === automation.id} onClick={() => void act(automation, () => api.run(automation.id), `${automation.name} is running`)}>
                Run now
              </Button>
            ) : null}
            {automation.canEdit ? (
              automation.paused ? (
                <Button size="sm" variant="secondary" disabled={busy === automation.id} onClick={() => void act(automation, () => api.resume(automation.id), "Resumed")}>
                  Resume
                </Button>
              ) : (
                <Button size="sm" variant="secondary" disabled={busy === automation.id} onClick={() => void act(automation, () => api.pause(automation.id), "Paused")}>
                  Pause
                </Button>
              )
            ) : null}
          </span>
        }
      />
    ));

  return (
    <div className="au-roompanel">
      <div className="au-roompanel__intro">
        <p>Saved work an agent does here: on a schedule, when a webhook is called, or when someone runs it. Everyone in #{room.name} sees them.</p>
        <Button size="sm" icon="plus" onClick={() => setCreating(true)}>
          New
        </Button>
      </div>
      <div className="au-roompanel__list">{body}</div>
      {creating ? (
        <AutomationEditor
          roomId={room.id}
          inline={false}
          onClose={() => setCreating(false)}
          onSaved={(automation, { trial }) => {
            setCreating(false);
            put(automation);
            if (trial) toast("Trying it once: its answer will be in its runs");
          }}
        />
      ) : null}
    </div>
  );
}
