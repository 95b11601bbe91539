import { useEffect, useRef, useState } from "react";
import type { Member } from "../api/types";
import { errorText } from "../api/errors";
import { pluralize } from "../lib/format";
import { Button, Icon, Spinner, useDismiss } from "../ui";
import { useWorkspace } from "../workspace/context";
import { kindInfo, matchedWords, memoryKind, memorySource, shortDate, type AgentMemory } from "./model";
import { recallAnswer } from "./read";
import type { RecallTestResult } from "./TestRecallTab";
import type { ChatMemory } from "./useChatMemory";
import "./memory.css";
import "../ai-tools/ai-tools.css";

const RECALL_CHECK_WAIT_MS = 400;

function ChatMemoryRow({ memory, agent, isNew, onForget }: { memory: AgentMemory; agent: Member; isNew: boolean; onForget: () => void }) {
  const ws = useWorkspace();
  const k = kindInfo(memoryKind(memory));
  const source = memorySource(memory);
  const recalls = memory.recallCount ?? 0;
  const how =
    source === "learned"
      ? "Learned"
      : source === "added"
        ? memory.addedBy === ws.me.id
          ? "You added it"
          : `Added by ${ws.displayName(memory.addedBy)}`
        : source === "migration"
          ? "Kept"
          : `Saved by ${agent.displayName}`;
  return (
    <li className="qv-chatmem__row">
      <Icon name={k.icon} size={14} />
      <div className="qv-chatmem__main">
        <p className="qv-memory__text">{memory.content}</p>
        <span className="qv-memory__muted">
          {how} {shortDate(memory.createdAt)}
          {recalls > 0 ? ` · recalled ${pluralize(recalls, "time")}` : ""}
          {isNew ? <span className="qv-memory__badge qv-memory__badge--new">New</span> : null}
        </span>
      </div>
      {memory.canChange !== false ? (
        <Button size="sm" variant="ghost" aria-label={`Forget “${memory.content.slice(0, 40)}”`} onClick={onForget}>
          Forget
        </Button>
      ) : null}
    </li>
  );
}

export function ChatMemoryPanel({
  agent,
  chatId,
  memory,
  draft,
  onDraft,
  onOpenPanel,
  onClose,
}: {
  agent: Member;
  chatId: string;
  memory: ChatMemory;
  /** What is typed in "Remember something": kept by the chat, so closing the panel loses none of it. */
  draft: string;
  onDraft: (text: string) => void;
  onOpenPanel: () => void;
  onClose: () => void;
}) {
  const ws = useWorkspace();
  const isOwner = agent.agent?.ownerMemberId === ws.me.id;
  const box = useRef<HTMLDivElement>(null);
  const [newIds] = useState(() => new Set(memory.fresh.map((m) => m.id)));
  const [saving, setSaving] = useState(false);
  const [checking, setChecking] = useState(false);
  useDismiss(true, onClose, box);

  useEffect(() => {
    box.current?.focus();
    memory.markSeen();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, as the panel opens
  }, []);

  const submit = async () => {
    const trimmed = draft.trim();
    if (!trimmed || saving) return;
    setSaving(true);
    const ok = await memory.remember(trimmed);
    setSaving(false);
    if (ok) onDraft("");
  };

  const here = memory.here;
  const forYou = memory.forYou;
  return (
    <div ref={box} className="qv-chatmem" role="dialog" aria-label={`What ${agent.displayName} remembers here`} tabIndex={-1}>
      <header>
        <h3>What {agent.displayName} remembers here</h3>
        <p className="qv-memory__hint">Only you can read this chat, so what it learns here is recalled only for you.</p>
      </header>
      <section aria-label="From this chat">
        <h4>
          From this chat <span className="qv-memory__muted">{here.length}</span>
        </h4>
        {memory.memories === null && memory.error !== null ? (
          <div className="qv-memory__failed" role="alert">
            <p>
              Couldn't load what {agent.displayName} remembers: {memory.error}
            </p>
            <Button size="sm" variant="secondary" onClick={memory.reload}>
              Try again
            </Button>
          </div>
        ) : memory.memories === null ? (
          <p className="qv-memory__muted">
            <Spinner /> Loading…
          </p>
        ) : here.length === 0 ? (
          <p className="qv-memory__empty">
            <Icon name="brain" size={14} /> Nothing yet. {agent.displayName} learns from this chat once it's been quiet for a while, and keeps what you ask it to remember.
          </p>
        ) : (
          <ul className="qv-chatmem__list">
            {here.map((m) => (
              <ChatMemoryRow key={m.id} memory={m} agent={agent} isNew={newIds.has(m.id)} onForget={() => memory.forget(m)} />
            ))}
          </ul>
        )}
      </section>
      {forYou.length > 0 ? (
        <section aria-label="Kept for you">
          <h4>
            Kept for you <span className="qv-memory__muted">{forYou.length}</span>
          </h4>
          <ul className="qv-chatmem__list">
            {forYou.slice(0, 3).map((m) => (
              <ChatMemoryRow key={m.id} memory={m} agent={agent} isNew={false} onForget={() => memory.forget(m)} />
            ))}
          </ul>
          {forYou.length > 3 ? (
            <button type="button" className="qv-memory__link" onClick={onOpenPanel}>
              {forYou.length - 3} more in its memory panel
            </button>
          ) : null}
        </section>
      ) : null}
      <form
        className="qv-chatmem__remember"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="at-field__label" htmlFor={`chatmem-${chatId}`}>
          Remember something
        </label>
        <div className="qv-chatmem__remember-row">
          <input id={`chatmem-${chatId}`} maxLength={2000} placeholder="I'm off on Fridays" value={draft} onChange={(e) => onDraft(e.target.value)} />
          <Button size="sm" type="submit" disabled={!draft.trim() || saving}>
            Remember
          </Button>
        </div>
        <p className="qv-memory__hint">{isOwner ? `For your requests, wherever you ask ${agent.displayName}.` : "For you, in this chat."}</p>
      </form>
      {checking ? (
        <RecallCheck agent={agent} chatId={chatId} />
      ) : (
        <button type="button" className="qv-memory__link" onClick={() => setChecking(true)}>
          Check what it would recall for a question
        </button>
      )}
      <footer>
        <Button size="sm" variant="secondary" icon="brain" onClick={onOpenPanel}>
          All of {agent.displayName}'s memory
        </Button>
      </footer>
    </div>
  );
}

const n = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

export function RecallCheck({ agent, chatId }: { agent: Member; chatId: string }) {
  const ws = useWorkspace();
  const [question, setQuestion] = useState("");
  const [result, setResult] = useState<RecallTestResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const seq = useRef(0);
  const trimmed = question.trim();

  useEffect(() => {
    const mine = ++seq.current;
    if (!trimmed) {
      setResult(null);
      setError(null);
      setBusy(false);
      return;
    }
    const timer = setTimeout(() => {
      setBusy(true);
      ws.api.testRecall(agent.id, { askerId: ws.me.id, roomId: chatId, message: trimmed }).then(recallAnswer).then(
        (answer) => {
          if (mine !== seq.current) return;
          setBusy(false);
          setError(null);
          setResult(answer);
        },
        (failure) => {
          if (mine !== seq.current) return;
          setBusy(false);
          setError(errorText(failure) || "Couldn't check.");
        },
      );
    }, RECALL_CHECK_WAIT_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- asks again only for other words, agent or chat; the workspace only lends its api
  }, [trimmed, agent.id, chatId]);

  let body = null;
  if (!trimmed) body = <p className="qv-memory__hint">Nothing is sent or counted: it shows what a run here would be given.</p>;
  else if (error) body = <p className="qv-memory__banner" role="alert">{error}</p>;
  else if (result) {
    const core = result.core.items.length + result.core.unseen;
    const matched = result.matched.items.length + result.matched.unseen;
    const left = result.leftOut.items.length + result.leftOut.unseen;
    const lead = result.all
      ? `A run here gets all ${n(result.total, "memory", "memories")} it may use: few enough to give every one.`
      : `A run here gets ${n(core, "core memory", "core memories")} and the ${n(matched, "memory", "memories")} that match best.`;
    body = (
      <div className="qv-chatmem__recall">
        <p>
          {lead}
          {matched > 0 ? ` ${matched === 1 ? "This one matches" : "These match"} your question:` : ""}
        </p>
        <ul className="qv-memory__recall-rows">
          {result.matched.items.slice(0, 4).map((item) => (
            <li key={item.memoryId}>
              <Icon name={kindInfo(item.kind).icon} size={13} /> {item.content}{" "}
              <span className="qv-memory__muted">
                Matches{" "}
                {matchedWords(trimmed, item.content).map((w, i) => (
                  <span key={w}>
                    {i > 0 ? " " : ""}
                    <mark>{w}</mark>
                  </span>
                ))}
              </span>
            </li>
          ))}
        </ul>
        {result.matched.items.length > 4 ? <p className="qv-memory__muted">and {result.matched.items.length - 4} more</p> : null}
        {matched === 0 && !result.all ? <p className="qv-memory__muted">Nothing matches it, so a run here would rely on its core memories and memory_search.</p> : null}
        {left > 0 ? (
          <p className="qv-memory__muted">
            {left} {left === 1 ? "memory matches" : "memories match"} but {left === 1 ? "isn't" : "aren't"} for a run here: {result.leftOut.items[0]?.reason ?? "Not for this run"}
          </p>
        ) : null}
      </div>
    );
  }
  return (
    <div className="qv-chatmem__check" aria-label="Check what it would recall" role="group">
      <div className="qv-memory__search">
        <input autoFocus aria-label="Check what it would recall" placeholder={`A question, as you'd ask ${agent.displayName} here`} value={question} onChange={(e) => setQuestion(e.target.value)} />
        {busy ? <Spinner /> : null}
      </div>
      {body}
    </div>
  );
}
