import { useCallback, useRef, useState, type ReactNode } from "react";
import type { Conversation, Member, Message } from "../api/types";
import { firstName, formatWhen, joinWithAnd } from "../lib/format";
import { Avatar, Button, Icon, Modal, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { mentionsHandle } from "../workspace/rules";
import { unaddedMentions } from "./roomRules";
import "./rooms.css";

/*
 * Before a message goes to a private conversation: people it mentions who
 * aren't in the room are offered to be added, and a mentioned agent that
 * isn't there is brought in first.
 */

function AddMembersPrompt({ room, people, onAnswer }: { room: Conversation; people: Member[]; onAnswer: (answer: "cancel" | "send" | "add") => void }) {
  const names = joinWithAnd(people.map((p) => firstName(p.displayName)));
  const one = people.length === 1;
  return (
    <Modal
      inline
      width={460}
      onClose={() => onAnswer("cancel")}
      header={`${names} ${one ? "isn't" : "aren't"} in #${room.name}. Add them?`}
      footer={
        <>
          <Button variant="secondary" onClick={() => onAnswer("cancel")}>
            Cancel
          </Button>
          <Button variant="secondary" onClick={() => onAnswer("send")}>
            Send without adding
          </Button>
          <Button autoFocus onClick={() => onAnswer("add")}>
            Add and send
          </Button>
        </>
      }
    >
      <div className="qv-addprompt__faces">
        {people.slice(0, 4).map((p) => (
          <Avatar key={p.id} name={p.displayName} handle={p.handle} memberId={p.id} photo={p.photoUrl} size={32} />
        ))}
        <Icon name="lock" size={14} />
      </div>
      <p>
        #{room.name} is private: {names} won't see this message or be notified unless added. Once added, {one ? "they can" : "they can all"} read everything said here.
      </p>
    </Modal>
  );
}

export function useRoomMentionCheck(
  conversation: Conversation | null | undefined,
  onAgent: (request: { agentId: string; brief: string }) => void,
): { check: (text: string) => Promise<boolean>; prompt: ReactNode } {
  const ws = useWorkspace();
  const toast = useToast();
  const [asking, setAsking] = useState<{ people: Member[]; answer: (a: "cancel" | "send" | "add") => void } | null>(null);
  const live = useRef({ ws, conversation, onAgent });
  live.current = { ws, conversation, onAgent };

  const check = useCallback(
    async (text: string) => {
      const { ws: current, conversation: room } = live.current;
      if (!room) return true;
      const found = unaddedMentions(
        text,
        room,
        { people: current.people, agents: current.agents.filter((a) => current.canUseAgent(a)) },
        current.me.id,
        (t, handle) => mentionsHandle(t, handle),
      );
      if (found.people.length > 0) {
        const answer = await new Promise<"cancel" | "send" | "add">((resolve) => setAsking({ people: found.people, answer: resolve }));
        setAsking(null);
        if (answer === "cancel") return false;
        if (answer === "add") {
          try {
            current.upsertConversation((await current.api.addRoomMembers(room.id, found.people.map((p) => p.id))) as Conversation);
          } catch (failure) {
            toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
            return false;
          }
        }
      }
      const agent = found.agents[0];
      if (agent) {
        live.current.onAgent({ agentId: agent.id, brief: text });
        return false;
      }
      return true;
    },
    [toast],
  );

  const prompt = asking && conversation ? <AddMembersPrompt room={conversation} people={asking.people} onAnswer={asking.answer} /> : null;
  return { check, prompt };
}

/** The line of a guideline or answering-agent change in the conversation. */
export function RoomAgentEventLine({ message, onViewGuideline }: { message: Message; onViewGuideline?: () => void }) {
  const ws = useWorkspace();
  const system = message.system ?? { event: "" };
  const actorId = typeof system.actorId === "string" ? system.actorId : null;
  const actor = actorId === ws.me.id ? "You" : firstName(ws.displayName(actorId));
  const guideline = system.event === "guideline_updated";
  let rest: ReactNode;
  if (guideline) {
    rest = system.cleared ? (
      " cleared the guideline for agents"
    ) : (
      <>
        {" updated the guideline for agents"}
        {onViewGuideline ? (
          <button type="button" className="qv-linkbutton" onClick={onViewGuideline}>
            View
          </button>
        ) : null}
      </>
    );
  } else if (typeof system.agentId === "string") {
    const agent = ws.member(system.agentId);
    rest = (
      <>
        {" set "}
        <b>{agent && !agent.hidden ? `@${agent.handle}` : "an agent"}</b>
        {" to answer here"}
      </>
    );
  } else rest = " set agents here to answer only when mentioned";
  return (
    <div className="qv-roomagentline">
      <Icon name={guideline ? "file-text" : "at-sign"} size={14} />
      <span>
        <b>{actor}</b>
        {rest}
      </span>
      <span className="qv-roomagentline__time">{formatWhen(message.createdAt)}</span>
    </div>
  );
}
