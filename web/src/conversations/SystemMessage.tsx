import type { Message } from "../api/types";
import { AgentGlyph, Icon, type IconName } from "../ui";
import { findConversation } from "../workspace/rules";
import { useMessageParts } from "./host";
import { MessageRowScope, useRowScope, useRowSelection } from "./rowScope";
import { describeSystemMessage } from "./systemText";

const PEOPLE_ICONS: Readonly<Record<string, IconName>> = {
  people_added: "user-plus",
  people_removed: "user-minus",
  person_joined: "arrow-right",
  person_left: "log-out",
};

/** A system message as a line, a divider or another area's card. */
export function SystemMessage({ message }: { message: Message }) {
  const scope = useRowScope();
  return scope ? (
    <SystemLine message={message} />
  ) : (
    <MessageRowScope>
      <SystemLine message={message} />
    </MessageRowScope>
  );
}

function SystemLine({ message }: { message: Message }) {
  const parts = useMessageParts();
  const {
    workspace,
    picked: [, kind],
  } = useRowSelection((store) => [store.state.members, findConversation(store.state, message.roomId)?.kind] as const);
  const line = describeSystemMessage(message, {
    member: workspace.member,
    meId: workspace.me.id,
    inRoom: kind === "room",
  });
  if (!line) return null;

  switch (line.kind) {
    case "card": {
      const card = parts.systemCard?.(message);
      if (card !== undefined && card !== null) return <>{card}</>;
      // The area that draws this card is missing: say what the server wrote.
      if (!message.body?.trim()) return null;
      return (
        <div className="rm-event" role="note">
          <Icon name="info" size={14} />
          <span className="rm-event__text">{message.body}</span>
        </div>
      );
    }
    case "divider":
      return (
        <div className="ws-reset" role="note" title={line.title}>
          <span className="ws-reset__text">{line.text}</span>
        </div>
      );
    case "paused":
      return (
        <div className="rm-event" role="note">
          <Icon name="circle-alert" size={14} />
          <span className="rm-event__text">{line.text}</span>
          <span className="rm-event__time">{line.time}</span>
        </div>
      );
    case "people":
      return (
        <div className="rm-event" role="note">
          <Icon name={PEOPLE_ICONS[line.event] ?? "user"} size={14} />
          <span className="rm-event__text">
            <strong>{line.actor}</strong> {line.action}
          </span>
          <span className="rm-event__time">{line.time}</span>
        </div>
      );
    case "agent":
      return (
        <div className="qv-sysevent" role="note">
          <div className="qv-sysevent__line">
            {line.verb === "removed" ? <Icon name="log-out" size={14} /> : <AgentGlyph size={14} />}
            <span className="qv-sysevent__text">
              <strong>{line.actor}</strong>{" "}
              {line.verb === "removed" ? (
                `removed ${line.agent} from ${line.place}`
              ) : (
                <>
                  brought <strong>{line.agent}</strong> into {line.place}
                </>
              )}
            </span>
            <span className="qv-sysevent__time">{line.time}</span>
          </div>
          {line.scope ? (
            <div className="qv-sysevent__scope">
              <Icon name="eye" size={13} />
              <span>{line.scope}</span>
            </div>
          ) : null}
        </div>
      );
    default:
      return null;
  }
}
