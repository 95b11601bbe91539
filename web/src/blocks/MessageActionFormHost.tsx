/* Relays' forms and late answers: hears them on the stream, draws the open form and sends it back. */
import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { onSideEvent } from "../api/events";
import { errorText } from "../api/errors";
import type { Message } from "../api/types";
import {
  closeForm,
  clearRoomForms,
  readActionAnswer,
  readActionResult,
  useFormQueue,
  useMessageActionResult,
  useMessageActionsClient,
  type QueuedForm,
} from "../conversations/relayActions";
import { DrawingBoundary, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { BlockModal } from "./model";

const BlockModalForm = lazy(() => import("./MessageBlocks").then((m) => ({ default: m.BlockModalForm })));

/** The message a form was asked about; a stand-in when the store no longer holds it. */
function messageOf(form: QueuedForm, found: Message | undefined): Message {
  return found ?? { id: form.messageId, roomId: form.roomId, parentId: null, authorMemberId: null, kind: "message", body: "", createdAt: "" };
}

export function MessageActionFormHost() {
  const ws = useWorkspace();
  const toast = useToast();
  const client = useMessageActionsClient();
  const showResult = useMessageActionResult();
  const queue = useFormQueue();
  const [busy, setBusy] = useState(false);
  const me = ws.me.id;

  const heard = useRef({ me, showResult });
  heard.current = { me, showResult };
  useEffect(
    () =>
      onSideEvent((event) => {
        if (event.type !== "message_action.answer") return;
        const answer = readActionAnswer(event);
        if (!answer) return;
        const { messageId, roomId, relay, result } = answer;
        heard.current.showResult({ viewerId: heard.current.me, messageId, roomId, relay }, result, "later");
      }),
    [],
  );

  // Leaving a conversation drops what relays left there for later; a form already open stays.
  const active = ws.state.activeConversationId;
  const left = useRef(active);
  useEffect(() => {
    if (left.current && left.current !== active) clearRoomForms(left.current);
    left.current = active;
  }, [active]);

  const form = queue.form && queue.form.viewerId === me ? queue.form : null;
  if (!form) return null;
  const context = { viewerId: form.viewerId, messageId: form.messageId, roomId: form.roomId, relay: form.relay };
  const submit = async (values: Record<string, unknown>): Promise<boolean> => {
    setBusy(true);
    try {
      const result = readActionResult(await client.submit(form.messageId, form.relay.id, { callbackId: form.modal.callback_id, values }));
      const done = !result.error && !result.errors;
      if (done) closeForm(form.key);
      showResult(context, result, "now");
      return done;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    } finally {
      setBusy(false);
    }
  };
  return (
    <DrawingBoundary
      key={form.key}
      what="a relay's form"
      fallback={null}
      onFail={() => {
        closeForm(form.key);
        toast(`Couldn't show ${form.relay.name}'s form.`, { tone: "danger" });
      }}
    >
      <Suspense fallback={null}>
        <BlockModalForm
          modal={form.modal as BlockModal}
          errors={form.errors}
          busy={busy}
          sentTo={form.relay.name}
          message={messageOf(form, ws.findMessage(form.messageId))}
          onClose={() => closeForm(form.key)}
          onSubmit={submit}
        />
      </Suspense>
    </DrawingBoundary>
  );
}
