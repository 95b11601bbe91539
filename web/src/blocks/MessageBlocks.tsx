/* The blocks under a message: drawing them and running their actions. */
import { lazy, Suspense, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { Message } from "../api/types";
import { copyText, openExternal } from "../lib/shell";
import { renderMarkdown } from "../markdown";
import { Icon, IconButton, Modal, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { CONTENT_TYPES, ContentBlock } from "./content";
import { BlockContext, readOnlyContext, useBlockContext, type BlockContextValue } from "./context";
import { DATA_TYPES, DataBlock } from "./data";
import { BlockForm } from "./elements";
import { BotCard, EventBlockView, EventCard, cardToEventBlock, selectEventCard, useSelectedEventCard } from "./cards";
import { TaskBlock } from "./TaskBlock";
import { useTodosNow } from "../work/store";
import { ActionsBlock, ApprovalBlock, ChecklistBlock, ClaimBlock, FormBlock, PollBlock, RsvpBlock, SurveyBlock } from "./interactive";
import {
  blockIdAt,
  clickId,
  hasEventBlock,
  list,
  record,
  safeLink,
  safeTone,
  text,
  visibleBlocks,
  type BlockElementSpec,
  type BlockModal,
  type BlockResult,
  type Entries,
  type Entry,
  type Json,
  type MessageBlock,
} from "./model";
import "./blocks.css";
import { errorText } from "../api/errors";

export const BLOCK_ANSWER_EVENT = "quorvane:block-answer";


/** Draws one block of any type in the current block context. */
function BlockView({ block, id }: { block: MessageBlock; id: string }): ReactNode {
  const ctx = useBlockContext();
  const draw = (inner: MessageBlock, innerId: string) => <BlockView block={inner} id={innerId} />;
  switch (block.type) {
    case "actions":
      return <ActionsBlock block={block} id={id} />;
    case "form":
      return <FormBlock block={block} id={id} />;
    case "poll":
    case "quiz":
      return <PollBlock block={block} id={id} />;
    case "checklist":
      return <ChecklistBlock block={block} id={id} />;
    case "approval":
      return <ApprovalBlock block={block} id={id} />;
    case "claim":
      return <ClaimBlock block={block} id={id} />;
    case "rsvp":
      return <RsvpBlock block={block} id={id} />;
    case "survey":
      return <SurveyBlock block={block} id={id} />;
    case "event":
      return <EventBlockView block={block} message={ctx.message} canInspect={inspectorPresent()} />;
    case "card":
      return <BotCard card={block.card ?? block} />;
    case "task":
      return <TaskBlock block={block} id={id} />;
  }
  if (CONTENT_TYPES.has(block.type)) return <ContentBlock block={block} id={id} draw={draw} />;
  if (DATA_TYPES.has(block.type)) return <DataBlock block={block} />;
  return null;
}

import { inspectorPresent } from "./selection";

export function ReadOnlyBlocks({ blocks, message }: { blocks: MessageBlock[]; message: Message }) {
  const ws = useWorkspace();
  const ctx = useMemo(() => readOnlyContext(message, ws.me.id, ws.me.role), [message, ws.me.id, ws.me.role]);
  return (
    <BlockContext.Provider value={ctx}>
      {blocks
        .filter((b) => record(b) && typeof b.type === "string")
        .map((block, index) => {
          const id = blockIdAt(block, index, "private");
          return <BlockView key={id} block={block} id={id} />;
        })}
    </BlockContext.Provider>
  );
}

export interface BlockModalFormProps {
  modal: BlockModal;
  errors: Record<string, string>;
  busy: boolean;
  onClose: () => void;
  onSubmit: (values: Record<string, unknown>) => Promise<boolean>;
  sentTo?: string;
  message: Message;
}

/** While a relay's form is open: where the focus was, given back (by way of its message) when it closes. */
function useFocusBackThroughMessage(messageId: string, active: boolean) {
  useLayoutEffect(() => {
    if (!active) return undefined;
    const had = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    return () => {
      document.getElementById(`message-${messageId}`)?.focus({ preventScroll: true });
      if (had?.isConnected) had.focus({ preventScroll: true });
    };
  }, [messageId, active]);
}

export function BlockModalForm({ modal, errors, busy, onClose, onSubmit, sentTo, message }: BlockModalFormProps) {
  const ws = useWorkspace();
  const outer = useContext(BlockContext);
  const fallback = useMemo(() => readOnlyContext(message, ws.me.id, ws.me.role), [message, ws.me.id, ws.me.role]);
  const body = useRef<HTMLDivElement>(null);
  useFocusBackThroughMessage(message.id, Boolean(sentTo));
  useEffect(() => {
    if (sentTo) body.current?.focus({ preventScroll: true });
  }, [sentTo]);
  const blocks = list<MessageBlock>(modal.blocks).filter((b) => record(b) && typeof b.type === "string");
  const others = blocks.filter((b) => b.type !== "form" && b.type !== "actions");
  const fields: BlockElementSpec[] = blocks.flatMap((b) =>
    b.type === "form" ? list<BlockElementSpec>(b.fields) : b.type === "actions" ? list<BlockElementSpec>(b.elements) : [],
  );
  return (
    <Modal width={480} header={text(modal.title)} onClose={onClose}>
      <BlockContext.Provider value={outer ?? fallback}>
        <div ref={body} className="qv-bk-modal" tabIndex={-1}>
          {sentTo ? <p className="qv-bk-hint">Asked by {sentTo}. What you enter is sent to it.</p> : null}
          <ReadOnlyBlocks blocks={others} message={message} />
          <BlockForm
            fields={fields}
            submitText={text(modal.submit) || "Submit"}
            busy={busy}
            errors={errors}
            blockId="form"
            onSubmit={onSubmit}
          />
        </div>
      </BlockContext.Provider>
    </Modal>
  );
}

interface PrivateAnswer {
  key: number;
  text?: string;
  blocks?: MessageBlock[];
}

export interface MessageBlocksProps {
  message: Message;
  only?: readonly string[];
  bare?: boolean;
  keepLinks?: boolean;
}

const GithubLinkPrompt = lazy(() => import("./GithubLinkPrompt").then((m) => ({ default: m.GithubLinkPrompt })));

/** Code-hosting logins a GitHub update names that no member has linked. */
function unlinkedLogins(message: Message): string[] {
  const unlinked = record(message.card)?.unlinked;
  if (message.bot?.kind !== "github" || !Array.isArray(unlinked)) return [];
  return unlinked.filter((login): login is string => typeof login === "string" && login.length > 0);
}

export function MessageBlocks({ message, only, bare, keepLinks = true }: MessageBlocksProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const todos = useTodosNow();
  const [values, setValues] = useState<Entries>({});
  const [busy, setBusy] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [modal, setModal] = useState<BlockModal | null>(null);
  const [answers, setAnswers] = useState<PrivateAnswer[]>([]);
  const busyRef = useRef<string | null>(null);
  const valuesRef = useRef(values);
  valuesRef.current = values;
  const nextKey = useRef(0);

  const apply = useCallback(
    (result: BlockResult | null | undefined) => {
      if (!result) return;
      if (result.error) toast(result.error, { tone: "danger" });
      if (result.toast) toast(result.toast);
      const answer = record(result.private);
      if (answer) setAnswers((now) => [...now, { key: nextKey.current++, text: text(answer.text), blocks: list<MessageBlock>(answer.blocks) }]);
      if (record(result.open)) {
        setErrors({});
        setModal(result.open as BlockModal);
      }
      if (record(result.errors)) setErrors(result.errors as Record<string, string>);
    },
    [toast],
  );

  useEffect(() => {
    const hear = (event: Event) => {
      const detail = record((event as CustomEvent).detail);
      if (!detail || detail.messageId !== message.id) return;
      apply(record(detail.result) as BlockResult | null);
    };
    window.addEventListener(BLOCK_ANSWER_EVENT, hear);
    return () => window.removeEventListener(BLOCK_ANSWER_EVENT, hear);
  }, [apply, message.id]);

  const setBusyKey = (key: string | null) => {
    busyRef.current = key;
    setBusy(key);
  };

  const act = useCallback(
    (blockId: string, element: BlockElementSpec, extra?: Entry) => {
      const url = typeof element.url === "string" ? element.url : null;
      if (element.type === "button" && url) {
        const safe = safeLink(url);
        if (safe) void openExternal(safe);
        return;
      }
      if (element.type === "button" && typeof element.copy === "string") {
        void copyText(element.copy).then((ok) => toast(ok ? "Copied" : "Couldn't copy", ok ? undefined : { tone: "danger" }));
        return;
      }
      const command = record(element.command);
      if (element.type === "button" && command) {
        const line = `/${text(command.name)}${command.text ? ` ${text(command.text)}` : ""}`;
        void copyText(line).then(() => toast(`Copied ${line}: paste it in the message box to run it`));
        return;
      }
      if (element.type === "button" && record(element.open_app)) {
        const openApp = record(element.open_app)!;
        const target = record(openApp.record);
        if (todos && openApp.app === "tasks" && target?.entity === "task" && text(target.id)) {
          todos().open(text(target.id));
          return;
        }
        window.dispatchEvent(
          new CustomEvent("quorvane:open-app", {
            detail: {
              appId: text(openApp.app),
              panel: true,
              context: { messageId: message.id, roomId: message.roomId, threadId: message.parentId, ...(record(openApp.record) ? { record: openApp.record } : {}) },
            },
          }),
        );
        return;
      }
      const key = `${blockId}/${element.action_id ?? ""}`;
      if (busyRef.current) return;
      setBusyKey(key);
      const body: Json = { blockId, actionId: element.action_id, state: valuesRef.current, clickId: clickId() };
      const entry = extra ?? (element.value !== undefined ? { value: text(element.value) } : undefined);
      if (entry && "value" in entry) body.value = entry.value;
      if (entry && "values" in entry) body.values = entry.values;
      ws.api
        .blockAction(message.id, body)
        .then((result: BlockResult) => apply(result))
        .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
        .finally(() => setBusyKey(null));
    },
    [apply, message.id, message.parentId, message.roomId, toast, todos, ws.api],
  );

  const change = useCallback(
    (blockId: string, body: Json) => {
      ws.api.blockChange(message.id, blockId, body).catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
    },
    [message.id, toast, ws.api],
  );

  const submit = useCallback(
    async (target: { blockId: string } | { callbackId: string }, formValues: Record<string, unknown>) => {
      const key = `submit/${"blockId" in target ? target.blockId : target.callbackId}`;
      setBusyKey(key);
      try {
        const result = ((await ws.api.blockSubmit(message.id, { ...target, values: formValues })) ?? {}) as BlockResult;
        const fieldErrors = record(result.errors);
        if (fieldErrors) setErrors(fieldErrors as Record<string, string>);
        else {
          setErrors({});
          if ("callbackId" in target && !record(result.open)) setModal(null);
        }
        apply({ ...result, errors: undefined });
        return !fieldErrors && !result.error;
      } catch (failure) {
        toast(errorText(failure), { tone: "danger" });
        return false;
      } finally {
        setBusyKey(null);
      }
    },
    [apply, message.id, toast, ws.api],
  );

  const ctx: BlockContextValue = {
    message,
    state: (record(message.blockState) ?? {}) as Record<string, Json>,
    values,
    setValues,
    busy,
    act,
    change,
    submit,
    errors,
    meId: ws.me.id,
    meRole: ws.me.role,
  };

  const shown = visibleBlocks(message, only, keepLinks);
  const card = record(message.card);
  const framed = Boolean(message.bot && card && !hasEventBlock(message) && !bare);
  const tone = framed ? safeTone(card!.tone ?? record(card!.state)?.tone) : "";
  const unlinked = unlinkedLogins(message);
  if (shown.length === 0 && answers.length === 0 && !modal && unlinked.length === 0) return null;
  return (
    <BlockContext.Provider value={ctx}>
      <div className={framed ? `qv-blocks qv-relaycard qv-relaycard--${tone}` : "qv-blocks"}>
        {shown.map(({ block, id }) => (
          <div key={id} className="qv-blocks__block" data-block-type={block.type}>
            <BlockView block={block} id={id} />
          </div>
        ))}
        {unlinked.length > 0 ? (
          <Suspense fallback={null}>
            <GithubLinkPrompt logins={unlinked} />
          </Suspense>
        ) : null}
        {answers.map((answer) => (
          <div key={answer.key} role="status" className="qv-bk-private">
            <div className="qv-bk-private__head">
              <Icon name="eye" size={14} /> Only you can see this
              <IconButton icon="x" label="Dismiss" size="sm" onClick={() => setAnswers((now) => now.filter((a) => a.key !== answer.key))} />
            </div>
            {answer.text ? <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(answer.text) }} /> : null}
            {answer.blocks && answer.blocks.length > 0 ? <ReadOnlyBlocks blocks={answer.blocks} message={message} /> : null}
          </div>
        ))}
      </div>
      {modal ? (
        <BlockModalForm
          modal={modal}
          errors={errors}
          busy={busy === `submit/${modal.callback_id ?? ""}`}
          message={message}
          onClose={() => {
            setModal(null);
            setErrors({});
          }}
          onSubmit={(formValues) => submit({ callbackId: modal.callback_id ?? "" }, formValues)}
        />
      ) : null}
    </BlockContext.Provider>
  );
}

/** The compact event card of a relay card message. */
export function EventCardMessage({ message }: { message: Message }) {
  const card = record(message.card) ?? {};
  const current = useSelectedEventCard();
  const isSelected = current?.messageId === message.id;
  const url = safeLink(card.url);
  const links = list(card.links)
    .map(record)
    .filter((l): l is Json => Boolean(l))
    .filter((l) => safeLink(l.url) !== url && !/^open on github$/i.test(text(l.label).trim()));
  const hasActions = list(message.blocks).some(
    (b) => record(b)?.type === "actions" && list(record(b)!.elements).some((e) => !(record(e)?.type === "button" && record(e)?.url && record(e)?.value === undefined)),
  );
  const after =
    hasActions || links.length > 0 || card.context ? (
      <div className="ev__after">
        {hasActions ? <MessageBlocks message={message} only={["actions"]} bare keepLinks={false} /> : null}
        {links.map((link, i) => {
          const href = safeLink(link.url);
          return href ? (
            <a key={i} href={href} target="_blank" rel="noreferrer">
              {text(link.label) || href} <Icon name="external-link" size={12} />
            </a>
          ) : null;
        })}
        {card.context ? <span className="qv-bk-hint">{text(card.context)}</span> : null}
      </div>
    ) : null;
  return (
    <EventCard
      block={cardToEventBlock(card)}
      selected={isSelected}
      onDetails={inspectorPresent() ? () => selectEventCard(isSelected ? null : { roomId: message.roomId, messageId: message.id }) : undefined}
      after={after}
    />
  );
}

export { BotCard };
