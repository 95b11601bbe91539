import { useState } from "react";
import type { HeldItem } from "../api/readDecisions";
import type { Message } from "../api/types";
import { isRecord, textOrAbsent, withoutDirectionControls } from "../lib/outside";
import { Button, Icon, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import "../conversations/inbox.css";
import "./knowledge.css";

/*
 * Knowledge an agent learned in private and wants to write where others read:
 * it waits for the person the agent works for to share or discard it.
 */

export interface HeldNotice {
  id: string;
  status: "held" | "shared" | "discarded" | string;
  requesterId: string;
  agentId: string;
  kind: string;
  title: string;
}

/** A "knowledge_held" message's notice, read warily: the message's system fields are the server's to fill. */
function readHeldNotice(value: unknown): HeldNotice | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  if (!id) return null;
  const text = (field: unknown) => textOrAbsent(field) ?? "";
  return { id, status: text(value.status), requesterId: text(value.requesterId), agentId: text(value.agentId), kind: text(value.kind), title: withoutDirectionControls(text(value.title)) };
}

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export function heldVerb(item: Pick<HeldItem, "kind" | "pageId">): string {
  return item.kind === "note" ? "add to" : item.pageId ? "change" : "create";
}

export function heldToast(item: Pick<HeldItem, "kind" | "title">, share: boolean): string {
  if (!share) return "Discarded";
  return item.kind === "note" ? `Added to “${item.title}”, for a person to check` : `Sent to “${item.title}”'s reviewers`;
}

/** The line a "knowledge_held" message reads as, for everyone but the requester while it still waits for them. */
export function heldNoticeText(notice: HeldNotice, meId: string, nameOf: (id: string) => string | undefined): string {
  const agent = nameOf(notice.agentId) ?? "An agent";
  const verb = notice.kind === "note" ? "add to" : "create or change";
  if (notice.status === "shared") return `${agent}'s proposal for “${notice.title}” was shared`;
  if (notice.status === "discarded") return `${agent}'s proposal for “${notice.title}” was discarded`;
  if (notice.requesterId === meId) return `${agent} wants to ${verb} “${notice.title}”`;
  return `${agent} wants to ${verb} “${notice.title}”: it waits for ${nameOf(notice.requesterId) ?? "the person it works for"} to share it`;
}

export function HeldKnowledgeCard({ item }: { item: HeldItem }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const [showing, setShowing] = useState(false);
  const agent = ws.member(item.agentId)?.displayName ?? "An agent";
  const verb = heldVerb(item);
  const audience = item.audience ? item.audience[0]!.toUpperCase() + item.audience.slice(1) : "";
  const decide = async (share: boolean) => {
    setSending(true);
    try {
      await ws.api.decideHeld(item.id, share);
      toast(heldToast(item, share));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSending(false);
  };
  return (
    <div className="qv-needcard" role="group" aria-label="Knowledge waiting for you to share">
      <div className="qv-needcard__head">
        <Icon name="book-open" size={15} />
        <span>
          {agent} wants to {verb} “{item.title}”
        </span>
      </div>
      <p className="qv-needcard__meta">
        From {item.from}. {audience} reads that page, so it waits for you: nobody else sees it unless you share it.
      </p>
      <p className="qv-needcard__quote">“{item.text}”</p>
      {item.body ? (
        <>
          <button type="button" className="qv-linkbutton" onClick={() => setShowing((now) => !now)}>
            {showing ? "Hide the change" : "Show the change"}
          </button>
          {showing ? <pre className="qv-needcard__body">{item.body}</pre> : null}
        </>
      ) : null}
      <div className="qv-needcard__actions">
        <Button size="sm" variant="secondary" disabled={sending} onClick={() => void decide(false)}>
          Discard
        </Button>
        <Button size="sm" variant="agent" icon="share" disabled={sending} onClick={() => void decide(true)}>
          Share
        </Button>
      </div>
    </div>
  );
}


/** A "knowledge_held" system message: the card while it waits for me, else one line. */
export function HeldKnowledgeNotice({ message }: { message: Message }) {
  const ws = useWorkspace();
  const notice = readHeldNotice(message.system?.held);
  if (!notice) return null;
  const item = notice.status === "held" && notice.requesterId === ws.me.id ? ws.state.held.find((h) => h.id === notice.id) : undefined;
  if (item) {
    return (
      <div className="qv-kbheld">
        <HeldKnowledgeCard item={item} />
      </div>
    );
  }
  return (
    <div className="qv-kbheld qv-kbheld--line">
      <Icon name="book-open" size={13} />
      <span>{heldNoticeText(notice, ws.me.id, (id) => ws.member(id)?.displayName)}</span>
    </div>
  );
}
