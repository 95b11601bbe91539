import { Suspense, lazy, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { errorText } from "../api/errors";
import { EmojiGlyph } from "../emoji/EmojiGlyph";
import { DateTimePicker } from "../schedule/Pickers";
import { useSession } from "../session/SessionProvider";
import { Button, Field, Icon, IconButton, Modal, Select, TextInput, useToast } from "../ui";
import { placementStyle, useOutsidePointerDown, usePopoverPosition } from "../ui/popover";
import { useWorkspace } from "../workspace/context";
import {
  CLEAR_AFTER,
  STATUS_SUGGESTIONS,
  STATUS_TEXT_LIMIT,
  activeStatus,
  clearAfterLabel,
  proposedCustomTime,
  statusExpiry,
  type ClearAfter,
} from "./status";
import "./profile.css";

const EmojiPicker = lazy(() => import("../emoji/EmojiPicker").then((m) => ({ default: m.EmojiPicker })));

const PICKER_WIDTH = 352;
const PICKER_HEIGHT = 440;

/** The "Set a status" dialog. */
export default function StatusDialog({ onClose }: { onClose: () => void }) {
  const { api, me } = useWorkspace();
  const session = useSession();
  const toast = useToast();
  const current = activeStatus(me.status);
  const [emoji, setEmoji] = useState(current?.emoji ?? "");
  const [text, setText] = useState(current?.text ?? "");
  const [clearAfter, setClearAfter] = useState<ClearAfter>(current?.expiresAt ? "custom" : "never");
  const [custom, setCustom] = useState<Date | null>(current?.expiresAt ? new Date(current.expiresAt) : null);
  const [customInvalid, setCustomInvalid] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [picking, setPicking] = useState(false);
  const emojiButton = useRef<HTMLButtonElement>(null);
  const pickerBox = useRef<HTMLDivElement>(null);
  const place = usePopoverPosition(emojiButton, picking, PICKER_WIDTH, PICKER_HEIGHT);
  useOutsidePointerDown(picking, () => setPicking(false), [emojiButton, pickerBox]);

  const empty = !emoji && !text.trim();
  const customPassed = clearAfter === "custom" && (!custom || custom.getTime() <= Date.now());

  const chooseClearAfter = (value: ClearAfter) => {
    setClearAfter(value);
    if (value === "custom" && !custom) setCustom(proposedCustomTime(new Date()));
  };

  const save = async (status: { emoji: string; text: string; expiresAt: string | null } | null) => {
    setSaving(true);
    try {
      const answer = await api.updateMe({ status });
      if (answer) session.setMe(answer);
      toast(status ? "Status set" : "Status cleared");
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSaving(false);
    }
  };

  const submit = () => {
    if (empty || saving || customPassed || customInvalid) return;
    const expiry = statusExpiry(clearAfter, new Date(), custom);
    void save({ emoji, text: text.trim(), expiresAt: expiry ? expiry.toISOString() : null });
  };

  return (
    <Modal
      width={480}
      header="Set a status"
      onClose={onClose}
      footer={
        <>
          {current ? (
            <Button variant="ghost" disabled={saving} onClick={() => void save(null)}>
              Clear status
            </Button>
          ) : null}
          <span className="qv-statusdlg__spacer" />
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={saving || empty || customPassed || Boolean(customInvalid)} onClick={submit}>
            Save
          </Button>
        </>
      }
    >
      <form
        className="qv-statusdlg"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <div className="qv-statusdlg__first">
          <button
            ref={emojiButton}
            type="button"
            className="qv-statusdlg__emoji"
            aria-label={emoji ? `Emoji: ${emoji}. Change it` : "Pick an emoji"}
            title={emoji ? `Emoji: ${emoji}. Change it` : "Pick an emoji"}
            aria-expanded={picking}
            onClick={() => setPicking((now) => !now)}
          >
            {emoji ? <EmojiGlyph emoji={emoji} /> : <Icon name="smile" size={18} />}
          </button>
          <TextInput
            autoFocus
            aria-label="Status"
            placeholder="What's your status?"
            maxLength={STATUS_TEXT_LIMIT}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
          {emoji || text ? (
            <IconButton
              icon="x"
              label="Clear what's typed"
              onClick={() => {
                setEmoji("");
                setText("");
              }}
            />
          ) : null}
        </div>

        {empty ? (
          <div className="qv-statusdlg__suggestions">
            <div className="qv-statusdlg__label" id="status-suggestions">
              Suggestions
            </div>
            <ul aria-labelledby="status-suggestions">
              {STATUS_SUGGESTIONS.map((suggestion) => (
                <li key={suggestion.text}>
                  <button
                    type="button"
                    className="qv-statusdlg__suggestion"
                    onClick={() => {
                      setEmoji(suggestion.emoji);
                      setText(suggestion.text);
                      chooseClearAfter(suggestion.clearAfter);
                    }}
                  >
                    <EmojiGlyph emoji={suggestion.emoji} />
                    <span>{suggestion.text}</span>
                    <span className="qv-statusdlg__after">{clearAfterLabel(suggestion.clearAfter)}</span>
                  </button>
                </li>
              ))}
            </ul>
          </div>
        ) : null}

        <Field label="Clear after">
          <Select
            value={clearAfter}
            options={CLEAR_AFTER.map((choice) => ({ value: choice.value, label: choice.label }))}
            onChange={(event) => chooseClearAfter(event.target.value as ClearAfter)}
          />
        </Field>
        {clearAfter === "custom" ? (
          <div className="qv-statusdlg__custom">
            <DateTimePicker
              aria-label="Clear at"
              summary="Clears"
              value={custom}
              min={new Date()}
              step={15}
              onChange={setCustom}
              onInvalid={setCustomInvalid}
            />
            {customPassed && !customInvalid ? (
              <p className="qv-statusdlg__error" role="alert">
                Pick a time that hasn't passed yet.
              </p>
            ) : null}
          </div>
        ) : null}
      </form>
      {picking && place
        ? createPortal(
            <div ref={pickerBox} className="qv-statusdlg__picker" style={{ ...placementStyle(place), width: PICKER_WIDTH, height: PICKER_HEIGHT }}>
              <Suspense fallback={null}>
                <EmojiPicker
                  canAddEmoji={false}
                  addEmojiOff="Add custom emoji under Settings › Workspace › Custom emoji."
                  onPick={(picked) => {
                    setEmoji(picked);
                    setPicking(false);
                  }}
                  onClose={() => setPicking(false)}
                />
              </Suspense>
            </div>,
            document.body,
          )
        : null}
    </Modal>
  );
}
