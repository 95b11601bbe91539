import { useMemo, useState } from "react";
import { errorText } from "../../api/errors";
import { MessageView } from "../../conversations/MessageView";
import { firstName, formatClock } from "../../lib/format";
import { renderMarkdown } from "../../markdown";
import { Banner, Button, Field, Select, Spinner, TextArea } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { CheckRow, RadioRows, SettingsRowGroup } from "../kit";
import { useStandInsApi } from "./hooks";
import { STAND_IN_MODES, STAND_IN_PLACES, waitChoices, type StandInPlace, type StandInPlan } from "./standInRules";

/* The stand-in's rules editor and the panel that tries a message on it without posting. */

export function StandInPlanEditor({ plan, onChange, first }: { plan: StandInPlan; onChange: (plan: StandInPlan) => void; first: string }) {
  const set = (change: Partial<StandInPlan>) => onChange({ ...plan, ...change });
  const togglePlace = (id: StandInPlace, on: boolean) => set({ places: STAND_IN_PLACES.map((p) => p.id).filter((p) => (p === id ? on : plan.places.includes(p))) });
  return (
    <>
      <RadioRows title="When it steps in" name="qv-standin-mode" value={plan.mode} onChange={(mode) => set({ mode })} options={STAND_IN_MODES} />
      {plan.mode === "unanswered" ? (
        <SettingsRowGroup title="Wait for you" sub="Then it replies, unless you answered, reacted or read the message first.">
          <Select
            aria-label="Wait for you"
            value={String(plan.waitMinutes)}
            options={waitChoices(plan.waitMinutes).map((w) => ({ value: String(w.minutes), label: w.label }))}
            onChange={(e) => set({ waitMinutes: Number(e.target.value) })}
          />
        </SettingsRowGroup>
      ) : null}
      <SettingsRowGroup title="Where it replies for you" sub="Never to agents, and once per message.">
        {STAND_IN_PLACES.map((p) => (
          <CheckRow key={p.id} label={p.label} detail={p.detail} checked={plan.places.includes(p.id)} onChange={(on) => togglePlace(p.id, on)} />
        ))}
      </SettingsRowGroup>
      <SettingsRowGroup
        title="What it should know"
        sub="Your words, which it follows: who to point people to, what it may say. It never commits to anything for you unless you say it may."
      >
        <div className="ag-fields">
          <TextArea
            aria-label="What it should know"
            rows={4}
            maxLength={4000}
            value={plan.instructions}
            placeholder="I'm away until Monday. Questions about the Vela launch go to Theo. Don't promise any dates."
            onChange={(e) => set({ instructions: e.target.value.slice(0, 4000) })}
          />
        </div>
      </SettingsRowGroup>
      <SettingsRowGroup
        title="Away note"
        sub={`Posted as it is, at once, while your computers are off. Then it follows up with a real answer when one is back. Empty: \u201c${first} is away until \u2026\u201d.`}
      >
        <div className="ag-fields">
          <TextArea
            aria-label="Away note"
            rows={2}
            maxLength={600}
            value={plan.awayNote}
            placeholder={`${first} is on leave until November 10. For anything urgent, ask Theo.`}
            onChange={(e) => set({ awayNote: e.target.value.slice(0, 600) })}
          />
        </div>
      </SettingsRowGroup>
    </>
  );
}

interface Preview {
  reasons?: string[];
  error?: string | null;
  reply?: string | null;
  awayNote?: string | null;
  heldBack?: boolean;
  notes?: string[];
  ranOn?: string | null;
}

export type StandInTryProps = ({ agentId: string } | { gatewayId: string | null; plan: StandInPlan }) & { titled?: boolean };

/** Tries a message on the stand-in: what it would say, and why it would or wouldn't step in. */
export function StandInTry(props: StandInTryProps) {
  const ws = useWorkspace();
  const api = useStandInsApi();
  const titled = props.titled ?? true;
  const first = firstName(ws.me.displayName);
  const [text, setText] = useState("");
  const [place, setPlace] = useState<StandInPlace>("room_mentions");
  const [asker, setAsker] = useState("");
  const [roomId, setRoomId] = useState("");
  const [asking, setAsking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [answer, setAnswer] = useState<Preview | null>(null);
  const known = "agentId" in props ? Boolean(props.agentId) : Boolean(props.gatewayId);

  const people = ws.people.filter((p) => p.id !== ws.me.id && !p.removedAt && p.kind !== "agent");
  const places = useMemo(
    () =>
      ws.state.conversations.values()
        .filter((c) => (c.kind === "room" || c.kind === "dm") && !c.archivedAt && c.memberIds.includes(ws.me.id))
        .map((c) => ({ id: c.id, label: c.kind === "room" ? `#${c.name}` : ws.conversationTitle(c) }))
        .sort((a, b) => a.label.localeCompare(b.label)),
    [ws],
  );

  const tryIt = async () => {
    if (!text.trim()) {
      setFailure("Write a message to try it with.");
      return;
    }
    setAsking(true);
    setFailure(null);
    setAnswer(null);
    const who = asker ? firstName(ws.member(asker)?.displayName ?? "") || "A colleague" : "A colleague";
    const target = "agentId" in props ? { agentId: props.agentId } : { gatewayId: props.gatewayId, plan: props.plan };
    try {
      setAnswer((await api.preview({ body: text.trim(), place, roomId: roomId || null, asker: who, ...target })) as Preview);
    } catch (cause) {
      setFailure(errorText(cause));
    } finally {
      setAsking(false);
    }
  };

  const shown = answer?.reply ?? answer?.awayNote ?? null;
  const isNote = !answer?.reply && Boolean(answer?.awayNote);
  return (
    <section className="qv-try" aria-label="Try it">
      {titled ? (
        <>
          <h3 className="sec-group__title">Try it</h3>
          <p className="ag-groupsub">{`Write a message as if from a colleague and see what it would say. Nothing is posted and nobody is told. It never answers you, ${first}, so this is how you try it.`}</p>
        </>
      ) : null}
      <div className="ag-fields">
        <Field label="Message">
          <TextArea
            rows={3}
            maxLength={4000}
            value={text}
            placeholder={`Hey ${first}, are we still launching on November 3? I need to tell the client today.`}
            onChange={(e) => setText(e.target.value)}
          />
        </Field>
        <div className="qv-try__row">
          <Field label="Where">
            <Select aria-label="Where" value={place} options={STAND_IN_PLACES.map((p) => ({ value: p.id, label: p.label }))} onChange={(e) => setPlace(e.target.value as StandInPlace)} />
          </Field>
          <Field label="As if from">
            <Select aria-label="As if from" value={asker} options={[{ value: "", label: "A colleague" }, ...people.map((p) => ({ value: p.id, label: p.displayName }))]} onChange={(e) => setAsker(e.target.value)} />
          </Field>
          <Field label="In" hint="Optional: its latest messages come before yours.">
            <Select aria-label="In" value={roomId} options={[{ value: "", label: "No conversation" }, ...places.map((p) => ({ value: p.id, label: p.label }))]} onChange={(e) => setRoomId(e.target.value)} />
          </Field>
        </div>
        <p className="qv-try__go">
          <Button variant="secondary" disabled={asking || !known} onClick={() => void tryIt()}>
            {asking ? (
              <>
                <Spinner size={14} /> Asking…
              </>
            ) : (
              "Try it"
            )}
          </Button>
          {asking ? <span className="ag-hint">It runs on your computer, like a real reply.</span> : null}
        </p>
      </div>
      {failure ? <Banner tone="danger">{failure}</Banner> : null}
      {answer ? (
        <div className="qv-try__answer">
          {answer.reasons && answer.reasons.length > 0 ? (
            <Banner tone="warning">{`Right now it wouldn't step in: ${answer.reasons.join(" ")}`}</Banner>
          ) : (
            <p className="ag-hint">A message like this would set it off right now.</p>
          )}
          {answer.error ? <Banner tone="danger">{answer.error}</Banner> : null}
          {shown ? (
            <>
              <p className="qv-try__label">{isNote ? "It would post your away note" : "It would reply"}</p>
              <div className={`qv-try__msg${isNote ? " qv-try__msg--note" : ""}`}>
                <MessageView
                  id="stand-in-preview"
                  author={{ name: ws.me.displayName, handle: ws.me.handle, kind: "human", memberId: ws.me.id }}
                  time={formatClock(new Date())}
                  html={renderMarkdown(shown)}
                  standIn={{ first, awayNote: isNote }}
                />
              </div>
            </>
          ) : null}
          <ul className="qv-try__notes">
            {answer.heldBack ? <li>The answer check held its reply back: this is what it would say instead.</li> : null}
            {(answer.notes ?? []).map((n) => (
              <li key={n}>{n}</li>
            ))}
            {answer.ranOn ? <li>{`Ran on ${answer.ranOn}. Nothing was posted.`}</li> : null}
          </ul>
        </div>
      ) : null}
    </section>
  );
}
