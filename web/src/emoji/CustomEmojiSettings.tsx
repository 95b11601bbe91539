import { useState } from "react";
import { formatWhenToday } from "../lib/format";
import { Button, ConfirmButton, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { SectionHeader } from "../settings/blocks";
import "./customEmoji.css";
import { AddEmojiDialog } from "./AddEmojiDialog";
import { CustomEmojiSync, useCustomEmoji } from "./customEmoji";
import "../composer/composer.css";
import "../markdown/markdown.css";

/* The workspace settings section of custom emoji. */

const customEmojiStorageOffText =
  "Custom emoji are kept in the workspace's file storage, which isn't set up. A workspace owner can turn it on under File storage.";

const SAMPLES: [string, string][] = [
  ["🚢", ":shipit:"],
  ["✅", ":lgtm:"],
  ["🧪", ":needs-tests:"],
  ["🔥", ":on-fire:"],
  ["🫡", ":on-it:"],
  ["🎉", ":launched:"],
];

export function CustomEmojiSettings() {
  const ws = useWorkspace();
  const toast = useToast();
  const list = useCustomEmoji();
  const [adding, setAdding] = useState(false);
  const files = Boolean(ws.capabilities.files);
  const owner = ws.me.role === "owner";
  const addButton = (
    <Button size="sm" variant="secondary" icon="plus" title={files ? undefined : customEmojiStorageOffText} onClick={() => setAdding(true)}>
      Add emoji
    </Button>
  );
  return (
    <section className="qv-settings-section qv-emoji-settings">
      <CustomEmojiSync api={ws.api} />
      <SectionHeader
        title="Custom emoji"
        sub={
          <>
            Everyone here can use them in messages, reactions and statuses as <code>:name:</code>.
          </>
        }
        action={addButton}
      />
      {list.length === 0 ? (
        files ? (
          <figure className="qv-emoji-settings__example">
            <figcaption>No custom emoji yet. This is what they look like</figcaption>
            <ul className="qv-emoji-settings__list">
              {SAMPLES.map(([emoji, code]) => (
                <li key={code} className="qv-emoji-settings__item">
                  <span className="qv-emoji-char">{emoji}</span>
                  <code>{code}</code>
                </li>
              ))}
            </ul>
            <p>Add a picture and a :name:, and everyone here can use it in messages, reactions and statuses.</p>
            {addButton}
          </figure>
        ) : (
          <p>{customEmojiStorageOffText}</p>
        )
      ) : (
        <ul className="qv-emoji-settings__list">
          {list.map((emoji) => (
            <li key={emoji.id} className="qv-emoji-settings__item">
              <span className="qv-emoji-custom" data-emoji={emoji.name}>{`:${emoji.name}:`}</span>
              <code>:{emoji.name}:</code>
              <span className="qv-emoji-settings__meta">
                {emoji.createdBy ? `Added by ${ws.displayName(emoji.createdBy)}` : "Added by someone who left"}
                {emoji.createdAt ? ` · ${formatWhenToday(emoji.createdAt)}` : ""}
              </span>
              {owner || emoji.createdBy === ws.me.id ? (
                <ConfirmButton
                  size="sm"
                  confirmLabel={`Delete :${emoji.name}:`}
                  onConfirm={() =>
                    void ws.api.deleteCustomEmoji(emoji.id).then(
                      () => toast(`Deleted :${emoji.name}:`),
                      (failure: unknown) => toast(failure instanceof Error ? failure.message : "That didn't work.", { tone: "danger" }),
                    )
                  }
                >
                  Delete
                </ConfirmButton>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      {adding ? <AddEmojiDialog canAdd={files} offReason={customEmojiStorageOffText} onClose={() => setAdding(false)} /> : null}
    </section>
  );
}
