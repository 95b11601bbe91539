/* What relays sent only to this person about one message: forms waiting to be opened, and private answers. */
import type { Message } from "../api/types";
import { dropFormAnswer, dropWaitingForm, openWaitingForm, useFormQueue } from "../conversations/relayActions";
import { Button, IconButton } from "../ui";
import { useWorkspace } from "../workspace/context";
import { Md } from "./content";
import { ReadOnlyBlocks } from "./MessageBlocks";
import { list, record, text, type MessageBlock } from "./model";

export function PrivateBlockForms({ message }: { message: Message }) {
  const ws = useWorkspace();
  const queue = useFormQueue();
  const mine = (entry: { messageId: string; viewerId: string }) => entry.messageId === message.id && entry.viewerId === ws.me.id;
  const waiting = queue.waiting.filter(mine);
  const answers = queue.answers.filter(mine);
  if (!waiting.length && !answers.length) return null;
  return (
    <div className="qv-bk-private-list">
      {waiting.map((form) => (
        <div key={form.key} className="qv-bk-private" role="note">
          <div className="qv-bk-private__head">
            <span>{form.relay.name} has a form for you · only you can see this</span>
            <IconButton icon="x" size="sm" label="Dismiss" onClick={() => dropWaitingForm(form.key)} />
          </div>
          <Button size="sm" variant="secondary" onClick={() => openWaitingForm(form.key)}>
            Open “{text(form.modal.title) || "the form"}”
          </Button>
        </div>
      ))}
      {answers.map((answer) => (
        <div key={answer.key} className="qv-bk-private" role="note">
          <div className="qv-bk-private__head">
            <span>{answer.relay.name} · only you can see this</span>
            <IconButton icon="x" size="sm" label="Dismiss" onClick={() => dropFormAnswer(answer.key)} />
          </div>
          {answer.text ? <Md source={answer.text} /> : null}
          {list(answer.blocks).length ? <ReadOnlyBlocks blocks={list(answer.blocks).filter((b): b is MessageBlock => Boolean(record(b)))} message={message} /> : null}
        </div>
      ))}
    </div>
  );
}
