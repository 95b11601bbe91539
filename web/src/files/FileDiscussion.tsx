import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../api/errors";
import { renderMarkdown } from "../markdown/render";
import { formatWhenToday } from "../lib/format";
import { Avatar, Button, IconButton, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { MentionMenu } from "../composer/SuggestionMenus";
import { commentMentionAt, commentMentionEntries, insertCommentMention, type CommentMention } from "./commentMentions";
import type { FileComment, FileRecord } from "./filesApi";
import { useFileSharingApi } from "./publicLinks";
import { useFileChanged } from "./useFileChanged";
import "../blocks/blocks.css";
import "./links.css";

/** A file's discussion: comments, each on the version it was made on. */
export function Discussion({ file }: { file: FileRecord }) {
  const ws = useWorkspace();
  const api = useFileSharingApi();
  const toast = useToast();
  const [comments, setComments] = useState<FileComment[] | null>(null);
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const end = useRef<HTMLDivElement>(null);

  const load = useCallback(() => {
    api
      .comments(file.id)
      .then((answer) => setComments(answer.comments))
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  }, [api, file.id, toast]);
  useEffect(load, [load]);
  useFileChanged(file.id, "discussion", load);
  const count = comments?.length ?? 0;
  useEffect(() => {
    if (count) end.current?.scrollIntoView?.({ block: "end" });
  }, [count]);

  const send = () => {
    const body = text.trim();
    if (!body || sending) return;
    setSending(true);
    api
      .comment(file.id, body)
      .then((comment) => {
        setComments((now) => [...(now ?? []).filter((c) => c.id !== comment.id), comment]);
        setText("");
      })
      .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setSending(false));
  };
  // The mention being typed and the chosen entry; the menu shows while it has entries.
  const field = useRef<HTMLTextAreaElement>(null);
  const [mention, setMention] = useState<CommentMention | null>(null);
  const [chosen, setChosen] = useState(0);
  const closeTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(closeTimer.current), []);
  const conversation = file.roomId ? (ws.state.conversations.get(file.roomId) ?? ws.state.archived[file.roomId]) : undefined;
  const entries = mention ? commentMentionEntries(conversation, (id) => ws.member(id), ws.me.id, mention.query) : [];
  const menuOpen = entries.length > 0;
  const readMention = (value: string, caret: number | null) => {
    setMention(caret === null ? null : commentMentionAt(value, caret));
    setChosen(0);
  };
  const pickMention = (index: number) => {
    const entry = entries[index];
    if (!mention || !entry) return;
    const next = insertCommentMention(text, mention, entry.handle);
    setText(next.text);
    setMention(null);
    requestAnimationFrame(() => {
      const el = field.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(next.caret, next.caret);
    });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (menuOpen) {
      const at = Math.min(chosen, entries.length - 1);
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        setChosen((at + (event.key === "ArrowDown" ? 1 : entries.length - 1)) % entries.length);
        return;
      }
      if ((event.key === "Enter" || event.key === "Tab") && !event.shiftKey && !event.nativeEvent.isComposing) {
        event.preventDefault();
        pickMention(at);
        return;
      }
      if (event.key === "Escape") {
        // Closes the menu only: the panel or viewer around it stays.
        event.preventDefault();
        event.stopPropagation();
        setMention(null);
        return;
      }
    }
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
    }
  };
  const current = file.version ?? 1;
  return (
    <div className="qv-filepanel__discussion">
      {comments === null ? (
        <p className="qv-bk-hint">Loading the discussion…</p>
      ) : comments.length === 0 ? (
        <p className="qv-bk-hint">No comments yet. Everyone who can open this file sees what's said here.</p>
      ) : (
        <ul className="qv-filepanel__comments">
          {comments.map((c) => {
            const author = ws.member(c.authorId);
            return (
              <li key={c.id} className="qv-filepanel__comment">
                <Avatar name={author?.displayName ?? "?"} handle={author?.handle} kind={author?.kind} size={26} memberId={author?.id} />
                <div className="qv-filepanel__commentbody">
                  <div>
                    <b>{c.authorId === ws.me.id ? "You" : (author?.displayName ?? "Someone who left")}</b>{" "}
                    <span className="qv-bk-hint">{formatWhenToday(c.createdAt)}</span>
                    {c.version !== current ? (
                      <span className="qv-bk-hint" title="The version it was written about">
                        {" "}
                        v{c.version}
                      </span>
                    ) : null}
                  </div>
                  <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(c.body) }} />
                </div>
                {c.canDelete ? (
                  <IconButton
                    icon="trash-2"
                    label="Delete comment"
                    onClick={() =>
                      api
                        .removeComment(file.id, c.id)
                        .then(() => setComments((now) => (now ?? []).filter((x) => x.id !== c.id)))
                        .catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }))
                    }
                  />
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      <div ref={end} />
      <div className="qv-filepanel__composer">
        {menuOpen ? (
          <div className="qv-filepanel__mentions">
            <MentionMenu members={entries} selected={Math.min(chosen, entries.length - 1)} onPick={(entry) => pickMention(entries.indexOf(entry))} showKeys={false} />
          </div>
        ) : null}
        <textarea
          ref={field}
          rows={2}
          maxLength={8000}
          placeholder="Comment on this file…"
          aria-label="Comment on this file"
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            readMention(event.target.value, event.target.selectionStart);
          }}
          onSelect={(event) => {
            const el = event.currentTarget;
            if (el.selectionStart !== el.selectionEnd) setMention(null);
            else if (mention && el.selectionStart !== mention.to) readMention(el.value, el.selectionStart);
          }}
          onBlur={() => {
            window.clearTimeout(closeTimer.current);
            closeTimer.current = window.setTimeout(() => setMention(null), 120);
          }}
          onFocus={() => window.clearTimeout(closeTimer.current)}
          onKeyDown={onKeyDown}
        />
        <div className="qv-filepanel__composerfoot">
          <span className="qv-bk-hint">@ to mention someone here · Shift+Enter for a new line</span>
          <Button size="sm" disabled={!text.trim() || sending} onClick={send}>
            {sending ? "Sending…" : "Comment"}
          </Button>
        </div>
      </div>
    </div>
  );
}

