/* Blocks whose answers everyone in the conversation shares: polls, checklists, approvals, claims, invitations, surveys. */
import { useState } from "react";
import { formatWhen, pluralize } from "../lib/format";
import { renderMarkdown } from "../markdown";
import { Avatar, Button, TextArea } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useBlockContext } from "./context";
import { BlockElement, BlockForm } from "./elements";
import { list, nextPollChoice, pollShare, record, rsvpPlacesLeft, text, type BlockElementSpec, type MessageBlock } from "./model";

type Props = { block: MessageBlock; id: string };

export function ActionsBlock({ block, id }: Props) {
  return (
    <div className="qv-bk-actions">
      {list<BlockElementSpec>(block.elements).map((element, index) => (
        <BlockElement key={element.action_id ?? index} element={element} blockId={id} />
      ))}
    </div>
  );
}

export function FormBlock({ block, id }: Props) {
  const ctx = useBlockContext();
  return (
    <BlockForm
      title={text(block.title)}
      fields={list<BlockElementSpec>(block.fields)}
      submitText={text(record(block.submit)?.text) || "Submit"}
      busy={ctx.busy === `submit/${id}`}
      errors={ctx.errors}
      blockId={id}
      onSubmit={(values) => ctx.submit({ blockId: id }, values)}
    />
  );
}

export function PollBlock({ block, id }: Props) {
  const ctx = useBlockContext();
  const state = ctx.state[id] ?? {};
  const options = list(block.options).map(text);
  const [local, setLocal] = useState<number[]>([]);
  const votes = options.map((_, i) => Number(list(state.votes)[i] ?? 0) || 0);
  const total = votes.reduce((a, b) => a + b, 0);
  const voters = list<string[]>(state.voters);
  const chosen = state.voters ? options.map((_, i) => i).filter((i) => list(voters[i]).includes(ctx.meId)) : local;
  const closed = Boolean(state.closed);
  const quiz = block.type === "quiz";
  const answered = chosen.length > 0;
  const results = answered || closed;
  const correct = Number(block.correct);
  const pick = (index: number) => {
    const next = nextPollChoice(block, chosen, index, closed);
    if (!next) return;
    setLocal(next);
    ctx.change(id, { op: "vote", options: next });
  };
  const foot = [pluralize(total, "vote")];
  let footText = foot[0]!;
  if (!quiz && block.multiple) footText += " · pick any";
  if (!quiz && block.anonymous) footText += " · anonymous";
  if (closed) footText += " · closed";
  else if (!quiz && typeof block.closesAt === "string") footText += ` · closes ${formatWhen(block.closesAt)}`;
  return (
    <div className="qv-bk-poll">
      <div className="qv-bk-title">{quiz ? `Quiz: ${text(block.question)}` : text(block.question)}</div>
      {options.map((option, index) => {
        const mine = chosen.includes(index);
        const share = pollShare(votes[index]!, total);
        let mark = "";
        if (quiz && answered) mark = index === correct ? " qv-bk-poll__opt--right" : mine ? " qv-bk-poll__opt--wrong" : "";
        else if (mine) mark = " qv-bk-poll__opt--mine";
        return (
          <button
            key={index}
            type="button"
            className={`qv-bk-poll__opt${mark}`}
            aria-pressed={mine}
            disabled={closed || (quiz && answered)}
            onClick={() => pick(index)}
          >
            {results ? <span className="qv-bk-poll__bar" style={{ width: `${share}%` }} /> : null}
            <span className="qv-bk-poll__text">
              {mine ? "✓ " : ""}
              {option}
            </span>
            {results ? <span className="qv-bk-poll__share">{share}%</span> : null}
          </button>
        );
      })}
      {quiz && answered ? (
        <div className={chosen[0] === correct ? "qv-bk-good" : "qv-bk-bad"}>
          {chosen[0] === correct ? "Right." : "Not quite."} {text(block.explanation)}
        </div>
      ) : null}
      <div className="qv-bk-hint">{footText}</div>
    </div>
  );
}

export function ChecklistBlock({ block, id }: Props) {
  const ctx = useBlockContext();
  const ws = useWorkspace();
  const shared = record(ctx.state[id]?.done);
  const items = list(block.items).map(record).filter((item): item is Record<string, unknown> => Boolean(item));
  const doneOf = (item: Record<string, unknown>) => {
    if (shared) return record(shared[text(item.id)]);
    return item.done ? {} : null;
  };
  const count = items.filter((item) => doneOf(item)).length;
  return (
    <div className="qv-bk-checklist">
      {block.title ? <div className="qv-bk-title">{text(block.title)}</div> : null}
      <progress className="qv-bk-progressbar" max={items.length || 1} value={count} aria-label={`${count} of ${items.length} done`} />
      <div className="qv-bk-hint">
        {count} of {items.length} done
      </div>
      <ul className="qv-bk-checklist__items">
        {items.map((item) => {
          const done = doneOf(item);
          const by = done && typeof done.by === "string" ? (done.by === ctx.meId ? "you" : ws.displayName(done.by)) : "";
          return (
            <li key={text(item.id)}>
              <label>
                <input type="checkbox" checked={Boolean(done)} onChange={(event) => ctx.change(id, { op: "check", item: text(item.id), done: event.target.checked })} />
                <span className={done ? "qv-bk-checklist__done" : undefined}>{text(item.text)}</span>
              </label>
              {!done && item.assignee ? <span className="qv-bk-hint"> · {ws.displayName(text(item.assignee))}</span> : null}
              {done && by ? <span className="qv-bk-hint"> · {by}</span> : null}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function ApprovalBlock({ block, id }: Props) {
  const ctx = useBlockContext();
  const ws = useWorkspace();
  const state = ctx.state[id] ?? {};
  const [rejecting, setRejecting] = useState(false);
  const [reason, setReason] = useState("");
  const approvers = list<string>(block.approvers);
  const decisions = list(state.decisions).map(record).filter((d): d is Record<string, unknown> => Boolean(d));
  const outcome = text(state.outcome);
  const required = Number(block.required) || 1;
  const approved = decisions.filter((d) => d.decision === "approve").length;
  let hint = outcome ? outcome[0]!.toUpperCase() + outcome.slice(1) : `Needs ${required} of ${approvers.length > 0 ? approvers.length : "anyone here"}`;
  hint += ` · ${approved} approved`;
  if (typeof block.expiresAt === "string" && !outcome) hint += ` · until ${formatWhen(block.expiresAt)}`;
  const rows = approvers.length > 0 ? approvers : decisions.map((d) => text(d.member));
  const mine = decisions.find((d) => d.member === ctx.meId);
  const mayDecide = approvers.length === 0 || approvers.includes(ctx.meId);
  const send = () => {
    const body: Record<string, unknown> = { op: "reject" };
    if (reason.trim()) body.reason = reason.trim();
    ctx.change(id, body);
    setRejecting(false);
  };
  return (
    <div className="qv-bk-approval">
      {block.title ? <div className="qv-bk-title">{text(block.title)}</div> : null}
      {block.text ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(text(block.text)) }} /> : null}
      <div className="qv-bk-hint">{hint}</div>
      <ul className="qv-bk-approval__rows">
        {rows.map((member) => {
          const decision = decisions.find((d) => d.member === member);
          const person = ws.member(member);
          return (
            <li key={member}>
              <Avatar name={person?.displayName ?? "?"} handle={person?.handle} size={18} memberId={member} />
              <span>{member === ctx.meId ? "You" : ws.displayName(member)}</span>
              <span className={decision ? (decision.decision === "approve" ? "qv-bk-good" : "qv-bk-bad") : "qv-bk-hint"}>
                {decision ? (decision.decision === "approve" ? "✓ Approved" : "✕ Rejected") : "Waiting"}
                {decision && decision.reason ? ` · “${text(decision.reason)}”` : ""}
              </span>
            </li>
          );
        })}
      </ul>
      {outcome ? (
        <span className={`qv-bk-pill qv-bk-pill--${outcome === "approved" ? "success" : outcome === "rejected" ? "danger" : "warning"}`}>{outcome}</span>
      ) : mine ? null : mayDecide ? (
        rejecting ? (
          <div className="qv-bk-approval__reject">
            <TextArea aria-label="Why reject?" placeholder="Why reject?" value={reason} onChange={(event) => setReason(event.target.value)} />
            <div className="qv-bk-actions">
              <Button size="sm" variant="secondary" onClick={() => setRejecting(false)}>
                Cancel
              </Button>
              <Button size="sm" variant="danger" disabled={Boolean(block.reasonRequired) && !reason.trim()} onClick={send}>
                Reject
              </Button>
            </div>
          </div>
        ) : (
          <div className="qv-bk-actions">
            <Button size="sm" onClick={() => ctx.change(id, { op: "approve" })}>
              Approve
            </Button>
            <Button size="sm" variant="danger" onClick={() => setRejecting(true)}>
              Reject…
            </Button>
          </div>
        )
      ) : (
        <div className="qv-bk-hint">Waiting on the approvers.</div>
      )}
    </div>
  );
}

export function ClaimBlock({ block, id }: Props) {
  const ctx = useBlockContext();
  const ws = useWorkspace();
  const claimed = record(ctx.state[id]?.claimedBy);
  const member = claimed ? text(claimed.member) : "";
  const person = ws.member(member);
  return (
    <div className="qv-bk-claim">
      <div className="qv-bk-title">{text(block.text)}</div>
      {claimed ? (
        <div className="qv-bk-claim__who">
          <Avatar name={person?.displayName ?? "?"} handle={person?.handle} size={20} memberId={member} />
          {member === ctx.meId ? "You" : ws.displayName(member)} took it
        </div>
      ) : (
        <Button size="sm" onClick={() => ctx.change(id, { op: "claim" })}>
          I'll take it
        </Button>
      )}
    </div>
  );
}

const RSVP: [string, string][] = [
  ["going", "Going"],
  ["maybe", "Maybe"],
  ["no", "Can't"],
];

export function RsvpBlock({ block, id }: Props) {
  const ctx = useBlockContext();
  const answers = record(ctx.state[id]?.rsvp) ?? {};
  const mine = text(answers[ctx.meId]);
  const count = (answer: string) => Object.values(answers).filter((a) => a === answer).length;
  const limit = Number(block.limit) || 0;
  return (
    <div className="qv-bk-rsvp">
      <div className="qv-bk-title">{text(block.title)}</div>
      {block.when ? <div className="qv-bk-hint">{text(block.when)}</div> : null}
      <div role="radiogroup" aria-label="Your answer" className="qv-bk-actions">
        {RSVP.map(([answer, label]) => (
          <Button
            key={answer}
            size="sm"
            role="radio"
            aria-checked={mine === answer}
            variant={mine === answer ? "primary" : "secondary"}
            onClick={() => ctx.change(id, { op: "rsvp", answer })}
          >
            {label} · {count(answer)}
          </Button>
        ))}
      </div>
      {limit > 0 ? (
        <div className="qv-bk-hint">
          {rsvpPlacesLeft(limit, count("going"))} of {limit} places left
        </div>
      ) : null}
    </div>
  );
}

export function SurveyBlock({ block, id }: Props) {
  const ctx = useBlockContext();
  const state = ctx.state[id] ?? {};
  const answers = Number(state.answers) || 0;
  if (state.closed) {
    return (
      <div className="qv-bk-survey">
        <div className="qv-bk-title">{text(block.title)}</div>
        <div className="qv-bk-hint">Closed · {answers} answered</div>
      </div>
    );
  }
  return (
    <div className="qv-bk-survey">
      <BlockForm
        title={text(block.title)}
        fields={list<BlockElementSpec>(block.fields)}
        submitText="Send"
        busy={false}
        errors={{}}
        blockId={id}
        onSubmit={async (values) => {
          ctx.change(id, { op: "answer", values });
          return true;
        }}
      />
      <div className="qv-bk-hint">
        {answers} answered{block.anonymous ? " · anonymous" : ""}
      </div>
    </div>
  );
}
