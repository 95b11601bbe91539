import { useEffect, useRef, useState } from "react";
import { Button, Field, Modal, TextInput } from "../ui";
import { useWorkspace } from "../workspace/context";
import "./customEmoji.css";
import { CUSTOM_EMOJI_OFF_TEXT } from "./emojiData";
import { EMOJI_TYPES, emojiNameFromFile, prepareEmojiImage } from "./prepareImage";

/* Adding a picture as the workspace's custom emoji. */

const NAME = /^[a-z0-9_-]{2,32}$/;

export function AddEmojiDialog({ canAdd, offReason, onClose }: { canAdd: boolean; offReason?: string; onClose: () => void }) {
  const { api } = useWorkspace();
  const [name, setName] = useState("");
  const [picture, setPicture] = useState<{ file: Blob; name: string } | null>(null);
  const [previewUrl, setPreviewUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => () => (previewUrl ? URL.revokeObjectURL(previewUrl) : undefined), [previewUrl]);

  const nameError = name && !NAME.test(name) ? "Use 2 to 32 lowercase letters, numbers, - or _." : null;
  const choose = async (file: File | undefined) => {
    if (!file) return;
    setError(null);
    try {
      const prepared = await prepareEmojiImage(file);
      setPicture(prepared);
      setPreviewUrl(URL.createObjectURL(prepared.file));
      if (!name) setName(emojiNameFromFile(file.name));
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : "Couldn't read that image.");
    }
  };
  const send = async () => {
    if (!picture || nameError || !name) return;
    setSending(true);
    setError(null);
    try {
      await api.addCustomEmoji(name, picture.file, picture.name);
      onClose();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : "That didn't work.");
    } finally {
      setSending(false);
    }
  };

  return (
    <Modal onClose={onClose} header="Add an emoji" width={420}>
      {!canAdd ? (
        <p>{offReason || CUSTOM_EMOJI_OFF_TEXT}</p>
      ) : (
        <form
          className="qv-add-emoji"
          onSubmit={(event) => {
            event.preventDefault();
            void send();
          }}
        >
          <button type="button" className="qv-add-emoji__image" aria-label="Choose an image" onClick={() => input.current?.click()}>
            {previewUrl ? <img src={previewUrl} alt="" /> : "Choose image"}
          </button>
          <input ref={input} type="file" hidden accept={EMOJI_TYPES.join(",")} onChange={(event) => void choose(event.target.files?.[0])} />
          <p className="qv-add-emoji__note">PNG, GIF, WebP or JPEG, up to 256 KB. Square images look best; they're shown at the size of text.</p>
          <Field label="Name" hint={nameError ? undefined : "Written :name: in messages. Lowercase letters, numbers, - and _."} error={nameError ?? undefined}>
            <TextInput
              mono
              placeholder="party-parrot"
              maxLength={32}
              value={name}
              invalid={Boolean(nameError)}
              onChange={(event) => setName(event.target.value.toLowerCase().replace(/^:/, "").replace(/:$/, ""))}
            />
          </Field>
          {error ? (
            <p className="qv-field__error" role="alert">
              {error}
            </p>
          ) : null}
          <div className="qv-add-emoji__buttons">
            <Button type="button" variant="ghost" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={!picture || !name || Boolean(nameError) || sending}>
              {sending ? "Adding…" : "Add emoji"}
            </Button>
          </div>
        </form>
      )}
    </Modal>
  );
}
