import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import type { Conversation } from "../api/types";
import { errorText } from "../api/errors";
import { Icon, IconButton, Spinner } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useMemory, type Place } from "./MemoryContext";
import { kindInfo, matchedWords, type Episode } from "./model";
import type { RecallGroupData, RecallInputs, RecallItem, RecallTestResult } from "./model";
import { recallAnswer } from "./read";

const RECALL_WAIT_MS = 350;

export type { RecallTestResult } from "./model";

export interface RoomChoice extends Place {
  id: string;
}

/** The conversations to test in: where the agent was most recently first, then where it's a member, then by name. */
function recallRoomChoices(
  conversations: readonly Conversation[],
  viewerId: string,
  agentId: string,
  episodes: readonly Episode[] | null,
  place: (id: string) => Place,
): RoomChoice[] {
  const latest = new Map<string, number>();
  for (const e of episodes ?? []) if (e.roomId) latest.set(e.roomId, Math.max(latest.get(e.roomId) ?? 0, Date.parse(e.lastActivityAt) || 0));
  return conversations
    .filter((c) => c.memberIds.includes(viewerId) && !c.archivedAt)
    .map((c) => ({ id: c.id, ...place(c.id), agentIn: c.memberIds.includes(agentId), at: latest.get(c.id) ?? 0 }))
    .sort((a, b) => b.at - a.at || Number(b.agentIn) - Number(a.agentIn) || a.label.localeCompare(b.label))
    .map(({ id, label, priv }) => ({ id, label, priv }));
}

const count = (g: RecallGroupData | undefined) => (g ? g.items.length + g.unseen : 0);

export function TestRecallTab({ rooms: given, state, setState }: { rooms?: RoomChoice[]; state: RecallInputs; setState: Dispatch<SetStateAction<RecallInputs>> }) {
  const ws = useWorkspace();
  const { agent, people, member, name, viewerId, episodes, place, canEdit } = useMemory();
  const rooms = given ?? recallRoomChoices(ws.state.conversations.values(), viewerId, agent.id, episodes, (id) => place(id));
  const roomId = rooms.some((r) => r.id === state.roomId) ? state.roomId : (rooms[0]?.id ?? "");
  const [result, setResult] = useState<RecallTestResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const seq = useRef(0);
  const lastKey = useRef<string | null>(null);

  const humans = people.filter((p) => member(p.id)?.kind !== "agent");
  // Only those who manage the agent may test it as someone else; anyone else asks as themselves.
  const askers = [...humans.filter((p) => p.id === viewerId), ...(canEdit ? humans.filter((p) => p.id !== viewerId) : [])];
  const askerId = canEdit ? state.askerId : viewerId;

  useEffect(() => {
    if (!askerId || !roomId) return;
    const key = `${askerId}|${roomId}`;
    const wait = lastKey.current === key ? RECALL_WAIT_MS : 0;
    lastKey.current = key;
    const mine = ++seq.current;
    const timer = setTimeout(() => {
      setAsking(true);
      ws.api.testRecall(agent.id, { askerId, roomId, message: state.message.trim() }).then(recallAnswer).then(
        (answer) => {
          if (mine !== seq.current) return;
          setAsking(false);
          setError(null);
          setResult(answer);
        },
        (failure) => {
          if (mine !== seq.current) return;
          setAsking(false);
          setError(errorText(failure) || "Couldn't work it out.");
        },
      );
    }, wait);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace's api is the same for the view's life
  }, [askerId, roomId, state.message, agent.id]);

  const room = rooms.find((r) => r.id === roomId) ?? null;
  const asker = askerId === viewerId ? null : name(askerId);

  let body;
  if (rooms.length === 0) body = <p className="qv-memory__empty">You're not in any conversation to test it in.</p>;
  else if (error) body = <p role="alert" className="qv-memory__error">{error}</p>;
  else if (result?.notInRoom)
    body = (
      <p className="qv-memory__banner" role="alert">
        {name(askerId)} isn't in {room?.label ?? "that conversation"}, so they can't ask {agent.displayName} there.
      </p>
    );
  else if (result) body = <RecallResult result={result} message={state.message} room={room} />;
  else body = <p className="qv-memory__empty">Working it out…</p>;

  return (
    <div className="qv-memory__recall">
      <p className="qv-memory__lead">
        What a run of {agent.displayName} would be given for one message: the core memories it may have, then the 12 that match best, limited to what the person asking
        can read. This only reads; nothing is sent or counted.
      </p>
      <div className="qv-memory__toolbar">
        {canEdit ? (
          <label className="qv-memory__select">
            Asked by
            <select value={askerId} onChange={(e) => setState((s) => ({ ...s, askerId: e.target.value }))}>
              {askers.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.id === viewerId ? `${p.name} (you)` : p.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        <label className="qv-memory__select">
          In
          <select value={roomId} onChange={(e) => setState((s) => ({ ...s, roomId: e.target.value }))}>
            {rooms.map((r) => (
              <option key={r.id} value={r.id}>
                {r.label}
              </option>
            ))}
          </select>
        </label>
        <div className="qv-memory__search qv-memory__search--wide">
          <input
            aria-label="Message"
            placeholder={asker ? `What ${asker} would ask ${agent.displayName}` : `What you'd ask ${agent.displayName}`}
            value={state.message}
            onChange={(e) => setState((s) => ({ ...s, message: e.target.value }))}
          />
          {asking ? <Spinner /> : state.message ? <IconButton icon="x" size="sm" label="Clear the message" onClick={() => setState((s) => ({ ...s, message: "" }))} /> : null}
        </div>
      </div>
      {body}
    </div>
  );
}

function Highlight({ words }: { words: string[] }) {
  return (
    <>
      {words.map((w, i) => (
        <span key={w}>
          {i > 0 ? " " : ""}
          <mark>{w}</mark>
        </span>
      ))}
    </>
  );
}

function RecallResult({ result, message, room }: { result: RecallTestResult; message: string; room: RoomChoice | null }) {
  const { agent } = useMemory();
  const c = (g: RecallGroupData) => count(g);
  const matchedSub = result.all
    ? `${c(result.matched)}, of ${result.total} ${result.total === 1 ? "memory" : "memories"} it may have`
    : `${c(result.matched)}${result.matchedTotal > c(result.matched) ? ` of ${result.matchedTotal}` : ""}${result.unmatched ? ` · ${result.unmatched} more it may have weren't matched` : ""}`;
  return (
    <div className="qv-memory__recall-result">
      <div>
        <RecallGroup title="Core" sub={`${c(result.core)}, always given`} group={result.core} why={() => "Pinned"} empty="No core memories reach this run." />
        <RecallGroup
          title="Matches this message"
          sub={matchedSub}
          group={result.matched}
          why={(item) => (
            <>
              Matches <Highlight words={matchedWords(message, item.content)} />
            </>
          )}
          empty={message.trim() ? "Nothing matches beyond the core memories." : "Type a message to see what matches it."}
        />
        {c(result.alsoGiven) > 0 ? (
          <RecallGroup
            title="Also given"
            sub={result.all ? `${c(result.alsoGiven)}: few enough that it gets every one` : `${c(result.alsoGiven)}, the newest, to make up 12`}
            group={result.alsoGiven}
            why={() => (result.all ? "It may have it, and there are few" : "Newest")}
            empty=""
          />
        ) : null}
        <section className="qv-memory__group">
          <h3>The memory part of its prompt</h3>
          <pre className="qv-memory__prompt">{result.prompt.length > 0 ? result.prompt.join("\n") : "(nothing)"}</pre>
        </section>
      </div>
      <div>
        <RecallGroup title="Left out, though they match" sub={String(c(result.leftOut))} group={result.leftOut} why={(item) => item.reason || "Not for this run"} empty="Nothing that matches is left out." />
        <p className="qv-memory__hint">
          Core memories are left out too when the person asking may not have them. A memory from a private conversation is marked private when the run is somewhere wider
          {room && !room.priv ? `, like ${room.label}` : ""}, so {agent.displayName} repeats only what was asked for.
        </p>
      </div>
    </div>
  );
}

function RecallGroup({
  title,
  sub,
  group,
  why,
  empty,
}: {
  title: string;
  sub: string;
  group: RecallGroupData;
  why: (item: RecallItem) => React.ReactNode;
  empty: string;
}) {
  return (
    <section className="qv-memory__group" aria-label={title}>
      <header className="qv-memory__group-head">
        <h3>{title}</h3>
        <span className="qv-memory__group-sub">{sub}</span>
      </header>
      {count(group) === 0 ? <p className="qv-memory__empty">{empty}</p> : null}
      <ul className="qv-memory__recall-rows">
        {group.items.map((item) => {
          const k = kindInfo(item.kind);
          return (
            <li key={item.memoryId}>
              <span title={k.label}>
                <Icon name={k.icon} size={13} />
              </span>{" "}
              {item.content}{" "}
              <span className="qv-memory__muted">
                {why(item)}
                {item.privateFrom ? (
                  <>
                    {" · "}
                    <Icon name="lock" size={11} /> {item.privateFrom}
                  </>
                ) : null}
              </span>
            </li>
          );
        })}
        {group.unseen > 0 ? (
          <li className="qv-memory__muted">
            <Icon name="lock" size={11} /> {group.unseen === 1 ? "1 memory you can't see" : `${group.unseen} memories you can't see`}
          </li>
        ) : null}
      </ul>
    </section>
  );
}
