import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { commandsClient } from "../commands/commandsClient";
import type { Message } from "../api/types";
import { firstName } from "../lib/format";
import { Avatar, Button, Icon, IconButton, Modal, TextInput, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { DateTimeField } from "../schedule/slots";
import {
  defaultPollClose,
  POLL_MAX_CLOSE_MS,
  POLL_MAX_OPTIONS,
  POLL_MIN_CLOSE_MS,
  POLL_START_OPTIONS,
  pollBarPercent,
  pollClosesText,
  pollDraftError,
  pollFootState,
  pollMine,
  pollVote,
  type Poll,
} from "./messagePartRules";
import { readPoll } from "./readPolls";
import "./polls.css";
import "./rooms.css";

/*
 * Polls: the card people vote on in the conversation, and the dialog that
 * writes one with a live preview.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

function useCommandsClient() {
  const { account, state } = useWorkspace();
  return useMemo(() => commandsClient(account.server, account.token, state.workspace.id || null), [account.server, account.token, state.workspace.id]);
}

export function PollCard({ message, preview }: { message: Message & { poll?: unknown }; preview?: boolean }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useCommandsClient();
  const poll = readPoll(message.poll);
  const [answeredMine, setAnsweredMine] = useState<string[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");

  const voteKey = poll ? poll.options.map((o) => o.votes).join(",") : "";
  const anonymous = Boolean(poll?.anonymous) && !preview;
  useEffect(() => {
    if (!anonymous) return;
    let current = true;
    api.poll(message.id).then(
      (answer) => current && setAnsweredMine(answer.mine ?? []),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [anonymous, api, message.id, voteKey]);

  if (!poll) return null;
  const mine = pollMine(poll, ws.me.id, answeredMine);
  const closed = Boolean(poll.closedAt);
  const voted = mine.size > 0;
  const isAuthor = message.authorMemberId === ws.me.id;

  /** Whether the call went through: false when it failed, or when another was still on its way. */
  const call = async (run: () => Promise<{ mine?: string[] }>): Promise<boolean> => {
    if (busy) return false;
    setBusy(true);
    let done = false;
    try {
      const answer = await run();
      if (poll.anonymous && answer.mine) setAnsweredMine(answer.mine);
      done = true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setBusy(false);
    return done;
  };

  const vote = (optionId: string) => {
    const body = pollVote(poll, optionId, mine);
    void call(() => api.vote(message.id, body.option, body.selected));
  };

  const addAnswer = async () => {
    const value = text.trim();
    if (!value) {
      setAdding(false);
      return;
    }
    // The answer stays in its field until it is in the poll.
    if (!(await call(() => api.addPollOption(message.id, value)))) return;
    setAdding(false);
    setText("");
  };

  const classes = ["qv-poll"];
  if (!closed && !voted) classes.push("qv-poll--needs");
  if (closed) classes.push("qv-poll--closed");
  if (preview) classes.push("qv-poll--preview");
  const canAdd = poll.allowAdding && !closed && poll.options.length < POLL_MAX_OPTIONS;

  return (
    // An option being written keeps its row in the page (a long list lets far rows go).
    <div className={classes.join(" ")} role="group" aria-label={`Poll: ${poll.question}`} data-hold={adding ? "" : undefined}>
      <div className="qv-poll__head">
        <Icon name="list-checks" size={16} />
        <span className="qv-poll__question">{poll.question || "Your question"}</span>
      </div>
      {poll.multiple || poll.anonymous || closed || poll.closesAt ? (
        <div className="qv-poll__tags">
          {poll.multiple ? <span className="qv-poll__tag">Multiple answers</span> : null}
          {poll.anonymous ? (
            <span className="qv-poll__tag">
              <Icon name="eye-off" size={12} /> Anonymous
            </span>
          ) : null}
          {closed ? (
            <span className="qv-poll__tag">Closed</span>
          ) : poll.closesAt ? (
            <span className="qv-poll__tag">
              <Icon name="clock" size={12} /> {pollClosesText(poll.closesAt)}
            </span>
          ) : null}
        </div>
      ) : null}
      <ul className="qv-poll__options">
        {poll.options.map((option, index) => {
          const chosen = mine.has(option.id);
          const names = option.voterIds.map((id) => ws.displayName(id));
          const title = poll.anonymous ? undefined : names.length > 0 ? names.join(", ") : closed ? "No votes" : "Vote for this";
          const removable = isAuthor && !closed && !preview && option.votes === 0 && poll.options.length > 2;
          return (
            <li key={option.id || index} className="qv-poll__option">
              <button
                type="button"
                className={chosen ? "qv-poll__choice is-chosen" : "qv-poll__choice"}
                aria-pressed={chosen}
                disabled={closed || busy || preview}
                title={title}
                onClick={() => vote(option.id)}
              >
                <span className="qv-poll__bar" style={{ width: `${pollBarPercent(poll, option)}%` }} />
                <span className={poll.multiple ? "qv-poll__mark qv-poll__mark--box" : "qv-poll__mark"}>{chosen ? <Icon name="check" size={11} /> : null}</span>
                <span className="qv-poll__text">{option.text || "Answer"}</span>
                {!poll.anonymous ? (
                  <span className="qv-poll__faces">
                    {option.voterIds.slice(0, 3).map((id) => {
                      const voter = ws.member(id);
                      return <Avatar key={id} name={voter?.displayName ?? "?"} handle={voter?.handle} memberId={id} photo={voter?.photoUrl} size={18} />;
                    })}
                  </span>
                ) : null}
                <span className="qv-poll__count">{option.votes}</span>
              </button>
              {removable ? (
                <IconButton icon="x" size="sm" label={`Take out “${option.text}”`} onClick={() => void call(() => api.removePollOption(message.id, option.id))} />
              ) : null}
            </li>
          );
        })}
      </ul>
      {preview && poll.allowAdding ? (
        <div className="qv-poll__add is-static">
          <Icon name="plus" size={13} /> Add an answer
        </div>
      ) : canAdd && !preview ? (
        adding ? (
          <TextInput
            autoFocus
            maxLength={100}
            placeholder="Another answer"
            aria-label="Another answer"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                void addAnswer();
              } else if (event.key === "Escape") {
                event.preventDefault();
                setAdding(false);
                setText("");
              }
            }}
          />
        ) : (
          <button type="button" className="qv-poll__add" onClick={() => setAdding(true)}>
            <Icon name="plus" size={13} /> Add an answer
          </button>
        )
      ) : null}
      <div className="qv-poll__foot">
        <span>{pollFootState(poll, closed, voted, poll.closedBy ? firstName(ws.displayName(poll.closedBy)) : null)}</span>
        {isAuthor && !preview ? (
          <button type="button" className="qv-linkbutton" disabled={busy} onClick={() => void call(() => api.closePoll(message.id, closed))}>
            {closed ? "Reopen" : "Close poll"}
          </button>
        ) : null}
      </div>
    </div>
  );
}

export interface NewPollDialogProps {
  roomId: string;
  parentId: string | null;
  where: string;
  draft?: { question: string; options: string[] } | null;
  inline?: boolean;
  onClose: () => void;
}

export function NewPollDialog({ roomId, parentId, where, draft, inline, onClose }: NewPollDialogProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useCommandsClient();
  const [question, setQuestion] = useState(draft?.question ?? "");
  const [answers, setAnswers] = useState<string[]>(() => {
    const start = (draft?.options ?? []).slice(0, POLL_START_OPTIONS);
    while (start.length < 2) start.push("");
    return start;
  });
  const [multiple, setMultiple] = useState(false);
  const [anonymous, setAnonymous] = useState(false);
  const [allowAdding, setAllowAdding] = useState(false);
  const [closeOn, setCloseOn] = useState(false);
  const [closeAt, setCloseAt] = useState<Date | null>(() => defaultPollClose());
  const [closeError, setCloseError] = useState<string | null>(null);
  const [bounds] = useState(() => {
    const now = Date.now();
    return { min: new Date(now + POLL_MIN_CLOSE_MS), max: new Date(now + POLL_MAX_CLOSE_MS) };
  });
  const [posting, setPosting] = useState(false);
  const [serverError, setServerError] = useState<string | null>(null);
  const [dragging, setDragging] = useState<number | null>(null);
  const list = useRef<HTMLOListElement>(null);
  const focusAt = useRef<number | null>(draft?.question ? Math.max(0, answers.findIndex((a) => !a.trim())) : null);

  useEffect(() => {
    if (focusAt.current === null) return;
    list.current?.querySelectorAll<HTMLInputElement>("input")[focusAt.current]?.focus();
    focusAt.current = null;
  });

  const error = pollDraftError(question, answers, { on: closeOn, at: closeAt, fieldError: closeError });
  const shown = serverError ?? error;

  const setAnswer = (index: number, value: string) => setAnswers((now) => now.map((a, i) => (i === index ? value : a)));
  const remove = (index: number) => {
    setAnswers((now) => (now.length > 2 ? now.filter((_, i) => i !== index) : now));
  };
  const move = (from: number, to: number) => {
    if (to < 0 || to >= answers.length || from === to) return;
    setAnswers((now) => {
      const next = [...now];
      const [item] = next.splice(from, 1);
      next.splice(to, 0, item!);
      return next;
    });
  };

  const onAnswerKey = (index: number) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      if (index + 1 < answers.length && !answers[index + 1]!.trim()) focusAt.current = index + 1;
      else if (answers.length < POLL_START_OPTIONS) {
        setAnswers((now) => [...now.slice(0, index + 1), "", ...now.slice(index + 1)]);
        focusAt.current = index + 1;
      } else focusAt.current = Math.min(index + 1, answers.length - 1);
      setAnswers((now) => [...now]);
    } else if (event.altKey && (event.key === "ArrowUp" || event.key === "ArrowDown")) {
      event.preventDefault();
      const to = index + (event.key === "ArrowUp" ? -1 : 1);
      if (to >= 0 && to < answers.length) {
        move(index, to);
        focusAt.current = to;
      }
    } else if (event.key === "Backspace" && !answers[index] && answers.length > 2) {
      event.preventDefault();
      remove(index);
      focusAt.current = index < answers.length - 1 ? index : index - 1;
    }
  };

  const post = async () => {
    if (error || posting) return;
    setPosting(true);
    setServerError(null);
    try {
      await api.createPoll(roomId, {
        parentId,
        question: question.trim(),
        options: answers.map((a) => a.trim()).filter((a) => a),
        multiple,
        anonymous,
        allowAdding,
        closesAt: closeOn && closeAt ? closeAt.toISOString() : null,
      });
      toast("Poll posted");
      onClose();
    } catch (failure) {
      setServerError(`Couldn't post the poll: ${errorText(failure)}`);
      setPosting(false);
    }
  };

  const filled = answers.filter((a) => a.trim());
  const previewPoll: Poll = {
    question,
    options: (filled.length > 0 ? filled : ["", ""]).map((t, i) => ({ id: `p${i}`, text: t, votes: 0, voterIds: [] })),
    multiple,
    anonymous,
    allowAdding,
    closesAt: closeOn && closeAt ? closeAt.toISOString() : null,
    closedAt: null,
    closedBy: null,
    voters: 0,
  };
  const previewMessage = { id: "preview", roomId, parentId, authorMemberId: ws.me.id, kind: "message", body: "", createdAt: new Date().toISOString(), poll: previewPoll } as unknown as Message;

  return (
    <Modal
      inline={inline}
      width={820}
      onClose={onClose}
      header={
        <span className="qv-roomtitle">
          <span className="qv-roomtitle__main">Create a poll</span>
          <span className="qv-roomtitle__sub">Posts in {where}</span>
        </span>
      }
      footer={
        <>
          {shown ? <span className="qv-newpoll__error">{shown}</span> : null}
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button icon="list-checks" disabled={Boolean(error) || posting} onClick={() => void post()}>
            Post poll
          </Button>
        </>
      }
    >
      <div className="qv-newpoll">
        <div className="qv-newpoll__form">
          <TextInput
            autoFocus={!draft?.question}
            aria-label="Question"
            maxLength={300}
            placeholder="Where should the offsite be?"
            value={question}
            onChange={(event) => setQuestion(event.target.value)}
          />
          <ol className="qv-newpoll__answers" ref={list}>
            {answers.map((answer, index) => (
              <li
                key={index}
                className={dragging === index ? "qv-newpoll__answer is-dragging" : "qv-newpoll__answer"}
                onPointerEnter={() => {
                  if (dragging !== null && dragging !== index) {
                    move(dragging, index);
                    setDragging(index);
                  }
                }}
              >
                <span
                  className="qv-newpoll__grip"
                  title="Drag to reorder (or Alt+↑/↓)"
                  onPointerDown={(event) => {
                    event.preventDefault();
                    setDragging(index);
                    const stop = () => {
                      setDragging(null);
                      window.removeEventListener("pointerup", stop);
                    };
                    window.addEventListener("pointerup", stop);
                  }}
                >
                  <Icon name="grip-vertical" size={14} />
                </span>
                <TextInput
                  aria-label={`Answer ${index + 1}`}
                  placeholder={`Answer ${index + 1}`}
                  maxLength={100}
                  value={answer}
                  onChange={(event) => setAnswer(index, event.target.value)}
                  onKeyDown={onAnswerKey(index)}
                />
                <IconButton icon="x" size="sm" label={`Remove answer ${index + 1}`} disabled={answers.length <= 2} onClick={() => remove(index)} />
              </li>
            ))}
          </ol>
          {answers.length < POLL_START_OPTIONS ? (
            <Button
              size="sm"
              variant="ghost"
              icon="plus"
              onClick={() => {
                focusAt.current = answers.length;
                setAnswers((now) => [...now, ""]);
              }}
            >
              Add an answer
            </Button>
          ) : (
            <p className="qv-newpoll__hint">Ten answers to start with{allowAdding ? "; people can add up to 20" : ""}.</p>
          )}
          <Toggle label="Let people pick more than one" detail="Each person can choose several answers." checked={multiple} onChange={setMultiple} />
          <Toggle label="Anonymous votes" detail="Only the counts show, to everyone, you included. It stays anonymous for good." checked={anonymous} onChange={setAnonymous} />
          <Toggle label="Close automatically" detail="Voting stops at the time you pick. The results stay." checked={closeOn} onChange={setCloseOn} />
          {closeOn ? (
            <div className="qv-newpoll__close">
              <DateTimeField value={closeAt} onChange={setCloseAt} min={bounds.min} max={bounds.max} aria-label="Closes at" summary="Closes" onInvalid={setCloseError} />
            </div>
          ) : null}
          <Toggle label="Let others add answers" detail="Anyone here can add one while it's open, up to 20 in all." checked={allowAdding} onChange={setAllowAdding} />
        </div>
        <div className="qv-newpoll__preview">
          <div className="qv-newpoll__label">Preview</div>
          <PollCard message={previewMessage} preview />
        </div>
      </div>
    </Modal>
  );
}
