import { Suspense, lazy, useMemo, type ReactNode } from "react";
import type { Message } from "../../api/types";
import { MessageServicesContext, useMessageServices, type MessageParts } from "../../conversations/host";
import { Icon } from "../../ui";
import { readMessageAutomation } from "./read";
import type { MessageAutomation } from "./types";
import { openAutomations } from "./useAutomations";
import "./nav.css";

/*
 * What message rows carry of automations on the first screen: the small tag on an answer an
 * automation posted. The run line and the proposal card load in their own chunk when first drawn.
 */

const RunMarker = lazy(() => import("./messageCards").then((m) => ({ default: m.AutomationRunMarker })));
const ProposalCard = lazy(() => import("./messageCards").then((m) => ({ default: m.AutomationProposalCard })));

// Rows ask this at every drawing: each message's automation is read once.
const readAutomations = new WeakMap<Message, MessageAutomation | null>();

function automationOf(message: Message): MessageAutomation | null {
  if (!readAutomations.has(message)) readAutomations.set(message, readMessageAutomation(message.automation));
  return readAutomations.get(message)!;
}

/** On a message an automation posted: its name, leading to its run. */
function AutomationTag({ message }: { message: Message }) {
  const automation = automationOf(message);
  if (!automation) return null;
  return (
    <button
      type="button"
      className="au-tag"
      title={`Posted by the automation ${automation.name}. Open its run.`}
      onClick={() => openAutomations({ automationId: automation.id, ...(automation.runRecordId ? { runId: automation.runRecordId } : {}) })}
    >
      <Icon name="zap" size={11} /> {automation.name}
    </button>
  );
}

const automationTag = (message: Message) => (automationOf(message) ? <AutomationTag message={message} /> : null);

function automationCard(message: Message): ReactNode | undefined {
  const event = message.system?.event;
  if (event === "automation_run") {
    return (
      <Suspense fallback={null}>
        <RunMarker message={message} />
      </Suspense>
    );
  }
  if (event === "automation_proposal") {
    return (
      <Suspense fallback={null}>
        <ProposalCard message={message} />
      </Suspense>
    );
  }
  return undefined;
}

/** Gives message rows the automation tag and the automation system cards, keeping the parts given further out. */
export function AutomationMessageParts({ enabled, children }: { enabled: boolean; children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => {
    if (!enabled) return outer;
    const outerCard = outer.parts?.systemCard;
    const parts: Pick<MessageParts, "automationTag" | "systemCard"> = {
      automationTag,
      systemCard: (message) => automationCard(message) ?? outerCard?.(message),
    };
    return { ...outer, parts: { ...outer.parts, ...parts } };
  }, [outer, enabled]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
