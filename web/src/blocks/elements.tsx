/* Elements of blocks (buttons, menus, pickers, inputs) and the block form. */
import { useState, type FormEvent } from "react";
import { Button, Icon, Modal } from "../ui";
import { useWorkspace } from "../workspace/context";
import { ownValue } from "../lib/outside";
import { useBlockContext } from "./context";
import {
  elementAllowed,
  elementDone,
  elementTooltip,
  formValues,
  list,
  missingRequired,
  record,
  text,
  type BlockElementSpec,
  type Entries,
  type Entry,
} from "./model";

interface Option {
  value: string;
  text: string;
}

function optionsOf(value: unknown): Option[] {
  return list(value)
    .map((item) => record(item))
    .filter((item): item is Record<string, unknown> => Boolean(item))
    .map((item) => ({ value: text(item.value), text: text(item.text) || text(item.value) }));
}

export interface ElementHost {
  /** The entries the element reads and writes (the message's, or a form's). */
  values: Entries;
  set: (key: string, entry: Entry) => void;
  /** Whether a change sends at once (outside a form). */
  live: boolean;
}

function entryValue(entry: Entry | undefined): string | undefined {
  return entry && "value" in entry ? entry.value : undefined;
}

function entryValues(entry: Entry | undefined): string[] | undefined {
  return entry && "values" in entry ? entry.values : undefined;
}

export function BlockElement({ element, blockId, host }: { element: BlockElementSpec; blockId: string; host?: ElementHost }) {
  const ctx = useBlockContext();
  const ws = useWorkspace();
  const [confirming, setConfirming] = useState(false);
  const key = text(element.action_id);
  const inForm = Boolean(host && !host.live);
  const domId = `bk-${ctx.message.id}-${inForm ? "form" : blockId}-${key}`;
  const values = host?.values ?? ctx.values;
  const entry = ownValue(values, key);
  const viewer = { meId: ctx.meId, meRole: ctx.meRole };
  const allowed = elementAllowed(element, viewer);
  const done = elementDone(element, ctx.state[blockId] ?? null, viewer);
  const off = !allowed || done;
  const tip = elementTooltip(allowed, done);
  const label = text(element.label);
  const placeholder = text(element.placeholder);

  const set = (next: Entry) => {
    if (host) host.set(key, next);
    else ctx.setValues({ ...ctx.values, [key]: next });
    if (!host || host.live) ctx.act(blockId, element, next);
  };

  switch (element.type) {
    case "button": {
      const style = element.style === "primary" || element.style === "danger" ? element.style : "secondary";
      const busy = ctx.busy === `${blockId}/${key}`;
      const confirm = record(element.confirm);
      const url = typeof element.url === "string" && element.url;
      const asks = (confirm || element.style === "danger") && !url && !element.copy;
      const run = () => {
        if (busy) return;
        if (asks) setConfirming(true);
        else ctx.act(blockId, element);
      };
      return (
        <>
          <Button
            id={domId}
            size="sm"
            variant={style}
            disabled={off || Boolean(element.disabled)}
            aria-busy={busy || undefined}
            title={tip}
            onClick={run}
          >
            {url ? <Icon name="external-link" size={12} /> : null}
            {text(element.text) || "Go"}
          </Button>
          {confirming ? (
            <Modal
              width={420}
              header={text(confirm?.title) || `${text(element.text)}?`}
              onClose={() => setConfirming(false)}
              footer={
                <>
                  <Button variant="secondary" onClick={() => setConfirming(false)}>
                    {text(confirm?.deny) || "Cancel"}
                  </Button>
                  <Button
                    variant={element.style === "danger" ? "danger" : "primary"}
                    onClick={() => {
                      setConfirming(false);
                      ctx.act(blockId, element);
                    }}
                  >
                    {text(confirm?.confirm) || text(element.text)}
                  </Button>
                </>
              }
            >
              <p>{text(confirm?.text) || "Are you sure?"}</p>
            </Modal>
          ) : null}
        </>
      );
    }
    case "overflow":
      return (
        <select
          id={domId}
          className="qv-bk-el qv-bk-el--overflow"
          aria-label="More"
          title={tip ?? "More"}
          disabled={off}
          value=""
          onChange={(event) => event.target.value && set({ value: event.target.value })}
        >
          <option value="">⋯</option>
          {optionsOf(element.options).map((option) => (
            <option key={option.value} value={option.value}>
              {option.text}
            </option>
          ))}
        </select>
      );
    case "menu": {
      let options = optionsOf(element.options);
      if (element.kind === "people") {
        const conversation = ws.state.conversations.get(ctx.message.roomId);
        options = ws.people
          .filter((member) => !conversation || conversation.memberIds.includes(member.id))
          .map((member) => ({ value: member.id, text: member.displayName }));
      } else if (element.kind === "rooms") {
        options = ws.rooms.map((room) => ({ value: room.id, text: `#${room.name}` }));
      }
      const accessible = label || placeholder || "Choose";
      if (element.multiple) {
        const chosen = entryValues(entry) ?? (entryValue(entry) ? [entryValue(entry)!] : list<string>(element.initial));
        return (
          <select
            id={domId}
            multiple
            className="qv-bk-el"
            aria-label={accessible}
            title={tip}
            disabled={off}
            value={chosen}
            onChange={(event) => set({ values: [...event.target.selectedOptions].map((o) => o.value) })}
          >
            {options.map((option) => (
              <option key={option.value} value={option.value}>
                {option.text}
              </option>
            ))}
          </select>
        );
      }
      const current = entryValue(entry) ?? entryValues(entry)?.[0] ?? text(element.initial);
      return (
        <select id={domId} className="qv-bk-el" aria-label={accessible} title={tip} disabled={off} value={current} onChange={(event) => set({ value: event.target.value })}>
          <option value="">{placeholder || "Choose…"}</option>
          {options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.text}
            </option>
          ))}
        </select>
      );
    }
    case "datepicker":
    case "timepicker":
      return (
        <input
          id={domId}
          className="qv-bk-el"
          type={element.type === "datepicker" ? "date" : "time"}
          aria-label={label || placeholder || "Pick"}
          title={tip}
          disabled={off}
          value={entryValue(entry) ?? text(element.initial)}
          onChange={(event) => set({ value: event.target.value })}
        />
      );
    case "checkboxes": {
      const checked = entryValues(entry) ?? list<string>(element.initial);
      return (
        <fieldset id={domId} className="qv-bk-el qv-bk-el--group" disabled={off} title={tip}>
          {label ? <legend>{label}</legend> : null}
          {optionsOf(element.options).map((option) => (
            <label key={option.value} className="qv-bk-el__choice">
              <input
                type="checkbox"
                checked={checked.includes(option.value)}
                onChange={(event) =>
                  set({ values: event.target.checked ? [...checked, option.value] : checked.filter((v) => v !== option.value) })
                }
              />
              {option.text}
            </label>
          ))}
        </fieldset>
      );
    }
    case "radio": {
      const current = entryValue(entry) ?? text(element.initial);
      return (
        <fieldset id={domId} className="qv-bk-el qv-bk-el--group" disabled={off} title={tip}>
          {label ? <legend>{label}</legend> : null}
          {optionsOf(element.options).map((option) => (
            <label key={option.value} className="qv-bk-el__choice">
              <input type="radio" name={domId} checked={current === option.value} onChange={() => set({ value: option.value })} />
              {option.text}
            </label>
          ))}
        </fieldset>
      );
    }
    case "toggle": {
      const on = (entryValue(entry) ?? (element.initial === true ? "true" : "false")) === "true";
      return (
        <label className="qv-bk-el qv-bk-el--toggle" title={tip}>
          <input id={domId} type="checkbox" role="switch" checked={on} disabled={off} onChange={(event) => set({ value: event.target.checked ? "true" : "false" })} />
          {text(element.text)}
        </label>
      );
    }
    case "rating": {
      const chosen = Number(entryValue(entry) ?? 0) || 0;
      const faces = ["😞", "🙁", "😐", "🙂", "😄"];
      return (
        <div id={domId} role="radiogroup" aria-label={label || "Rating"} className="qv-bk-rating" title={tip}>
          {[1, 2, 3, 4, 5].map((n) => {
            const lit = element.scale === "stars" ? n <= chosen : n === chosen;
            return (
              <button
                key={n}
                type="button"
                role="radio"
                aria-checked={n === chosen}
                aria-label={`${n} of 5`}
                disabled={off}
                className={lit ? "qv-bk-rating__n qv-bk-rating__n--lit" : "qv-bk-rating__n"}
                onClick={() => set({ value: String(n) })}
              >
                {element.scale === "stars" ? "★" : element.scale === "emoji" ? faces[n - 1] : n}
              </button>
            );
          })}
        </div>
      );
    }
    case "input": {
      const value = entryValue(entry) ?? text(element.initial);
      const max = typeof element.max === "number" ? element.max : undefined;
      const store = (next: string) => {
        if (host) host.set(key, { value: next });
        else ctx.setValues({ ...ctx.values, [key]: { value: next } });
      };
      return element.multiline ? (
        <textarea id={domId} className="qv-bk-el qv-bk-el--input" placeholder={placeholder} maxLength={max} disabled={off} value={value} onChange={(event) => store(event.target.value)} />
      ) : (
        <input id={domId} className="qv-bk-el qv-bk-el--input" placeholder={placeholder} maxLength={max} disabled={off} value={value} onChange={(event) => store(event.target.value)} />
      );
    }
    default:
      return null;
  }
}

export interface BlockFormProps {
  title?: string;
  fields: BlockElementSpec[];
  submitText: string;
  busy: boolean;
  errors: Record<string, string>;
  blockId: string;
  onSubmit: (values: Record<string, unknown>) => Promise<boolean>;
}

export function BlockForm({ title, fields, submitText, busy, errors, blockId, onSubmit }: BlockFormProps) {
  const ctx = useBlockContext();
  const [entries, setEntries] = useState<Entries>({});
  const host: ElementHost = { values: entries, set: (key, entry) => setEntries((now) => ({ ...now, [key]: entry })), live: false };
  const blocked = busy || missingRequired(fields, entries);
  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (blocked) return;
    if (await onSubmit(formValues(fields, entries))) setEntries({});
  };
  return (
    <form className="qv-bk-form" onSubmit={send}>
      {title ? <div className="qv-bk-form__title">{title}</div> : null}
      {fields.map((field, index) => {
        const key = text(field.action_id) || String(index);
        const error = ownValue(errors, key);
        const id = `bk-${ctx.message.id}-form-${key}`;
        return (
          <div key={key} className="qv-bk-form__field">
            {field.label && field.type !== "checkboxes" && field.type !== "radio" ? (
              <label className="qv-bk-form__label" htmlFor={id}>
                {text(field.label)}
              </label>
            ) : null}
            <BlockElement element={field} blockId={blockId} host={host} />
            {typeof error === "string" && error ? (
              <div role="alert" className="qv-bk-form__error">
                {error}
              </div>
            ) : null}
          </div>
        );
      })}
      <div>
        <Button type="submit" size="sm" disabled={blocked} aria-busy={busy || undefined}>
          {submitText}
        </Button>
      </div>
    </form>
  );
}
