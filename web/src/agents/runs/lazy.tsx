import { lazy, Suspense, useMemo, type ReactNode } from "react";
import type { Message, Run } from "../../api/types";
import { MessageServicesContext, useMessageServices } from "../../conversations/host";
import { useRowScope, useRowSelection } from "../../conversations/rowScope";
import { useWorkspace } from "../../workspace/context";

/*
 * What the message rows hold of runs on the first screen: two small slots. The cards themselves
 * load in their own chunk the first time a row has a run to show.
 */

const LazyAgentRunCard = lazy(() => import("./AgentRunCard").then((m) => ({ default: m.AgentRunCard })));
const LazyRequestCard = lazy(() => import("./RequestCards").then((m) => ({ default: m.RequestCard })));
const LazyDigestCard = lazy(() => import("../premade/StandInDigestCard").then((m) => ({ default: m.StandInDigestCard })));
const LazyRunDetailsLine = lazy(() => import("./ReplyRunDetails").then((m) => ({ default: m.RunDetailsLine })));

function Details({ run }: { run: Run | undefined }) {
  return run ? (
    <Suspense fallback={null}>
      <LazyRunDetailsLine run={run} />
    </Suspense>
  ) : null;
}

// A row draws its details again only when its own answer's run changes.
function ScopedDetails({ messageId }: { messageId: string }) {
  const {
    picked: [run],
  } = useRowSelection((ws) => [ws.runForReply(messageId)] as const);
  return <Details run={run} />;
}

function PlainDetails({ messageId }: { messageId: string }) {
  return <Details run={useWorkspace().runForReply(messageId)} />;
}

function RunDetailsSlot({ message }: { message: Message }) {
  const scoped = Boolean(useRowScope());
  if (!message.authorMemberId) return null;
  return scoped ? <ScopedDetails messageId={message.id} /> : <PlainDetails messageId={message.id} />;
}

const runDetails = (message: Message) => <RunDetailsSlot message={message} />;
const runCard = (run: Run) => (
  <Suspense fallback={null}>
    <LazyAgentRunCard run={run} />
  </Suspense>
);

/** System events whose cards agents' requests are drawn with. */
const REQUEST_EVENTS = new Set(["capability_request", "followup", "public_link_request", "cross_post"]);

/** Gives message rows the run cards under requests, the details line under answers, and the cards of agents' requests. */
export function RunMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => {
    const outerCard = outer.parts?.systemCard;
    const systemCard = (message: Message) => {
      const event = message.system?.event ?? "";
      if (REQUEST_EVENTS.has(event))
        return (
          <Suspense fallback={null}>
            <LazyRequestCard message={message} />
          </Suspense>
        );
      if (event === "stand_in_digest")
        return (
          <Suspense fallback={null}>
            <LazyDigestCard message={message} />
          </Suspense>
        );
      return outerCard?.(message);
    };
    return { ...outer, parts: { ...outer.parts, runCard, runDetails, systemCard } };
  }, [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
