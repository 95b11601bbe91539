import { Fragment, useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { renderMarkdown } from "../markdown";
import { AgentGlyph, Button, Icon, Spinner, isIconName, isBrandIcon, type AnyIconName } from "../ui";
import {
  commandUsage,
  COMMAND_GROUP_LABELS,
  groupedCommands,
  type CommandContext,
  type CommandOutcome,
  type RankedCommand,
  type SlashCommand,
} from "./language";
import "./commands.css";

/* The slash menu, the usage hint under the composer and the result panel above it. */

const AGENT_COMMANDS = new Set(["catchup", "handoff", "status-of", "plan", "draft", "tldr", "translate", "review", "every"]);

const COMMAND_ICONS: Record<string, AnyIconName> = {
  todo: "list-todo", remind: "alarm-clock", status: "smile", away: "plane", mute: "bell-off", unmute: "bell", notify: "bell",
  attach: "paperclip", clip: "mic", search: "search", handoff: "arrow-right-left", "status-of": "activity", stop: "circle-stop",
  approve: "check", decline: "x", new: "square-pen", resume: "rotate-ccw", compact: "minimize-2", clear: "eraser", model: "cpu",
  help: "info", poll: "list-checks", schedule: "calendar-clock", topic: "tag", rename: "pencil", invite: "user-plus",
  leave: "log-out", pin: "pin", export: "download", remember: "brain", grant: "key-round", dnd: "circle-slash",
};

function CommandIcon({ command, size = 15 }: { command: Pick<SlashCommand, "name" | "source">; size?: number }) {
  if (command.source !== "builtin" || AGENT_COMMANDS.has(command.name)) return <AgentGlyph size={size} className="qv-slash__agent" />;
  return <Icon name={COMMAND_ICONS[command.name] ?? "code"} size={size} />;
}

const argsOf = (command: SlashCommand) => commandUsage(command).slice(command.name.length + 2);

export function SlashMenu({
  entries,
  selected,
  query,
  onPick,
}: {
  entries: RankedCommand[];
  selected: number;
  query: string;
  onPick: (entry: RankedCommand) => void;
}) {
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current?.querySelector(".qv-menu__item--selected")?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);
  return (
    <div className="qv-menu qv-slash" role="listbox" aria-label="Commands" ref={list}>
      <div className="qv-slash__list">
        {entries.map((entry, index) => {
          const { command, state } = entry;
          const groupStart = !query && (index === 0 || entries[index - 1]!.command.group !== command.group);
          const classes = ["qv-menu__item", "qv-slash__item"];
          if (index === selected) classes.push("qv-menu__item--selected");
          if (state !== true) classes.push("qv-slash__item--off");
          return (
            <Fragment key={command.name}>
              {groupStart ? <div className="qv-menu__group">{COMMAND_GROUP_LABELS[command.group]}</div> : null}
              <button
                type="button"
                role="option"
                aria-selected={index === selected}
                aria-disabled={state !== true || undefined}
                title={state === true ? undefined : state}
                className={classes.join(" ")}
                onMouseDown={(event) => {
                  event.preventDefault();
                  onPick(entry);
                }}
              >
                <span className="qv-slash__icon">
                  <CommandIcon command={command} />
                </span>
                <span className="qv-slash__name">/{command.name}</span>
                {command.args.length ? <span className="qv-slash__args">{argsOf(command)}</span> : null}
                <span className="qv-slash__desc">{state === true ? command.description : state}</span>
              </button>
            </Fragment>
          );
        })}
      </div>
      <div className="qv-menu__foot" aria-hidden="true">
        <span>↑↓ move</span>
        <span>Enter or Tab pick</span>
        <span>Esc close</span>
        <span>// sends a slash</span>
      </div>
    </div>
  );
}

export function CommandHint({ command, state }: { command: SlashCommand; state: true | string }) {
  return (
    <div className={state === true ? "qv-slash-hint" : "qv-slash-hint qv-slash-hint--off"} role="status">
      <CommandIcon command={command} size={13} />
      <code className="qv-slash-hint__usage">{commandUsage(command)}</code>
      <span className="qv-slash-hint__desc">{state === true ? command.description : state}</span>
      {state === true && command.examples[0] ? <span className="qv-slash-hint__example"> · e.g. {command.examples[0]}</span> : null}
      {state === true ? (
        <span className="qv-slash-hint__key">
          <kbd>Enter</kbd> runs it
        </span>
      ) : null}
    </div>
  );
}

export interface CommandResultPanelProps {
  outcome: CommandOutcome;
  busy: boolean;
  commands: readonly SlashCommand[];
  context: CommandContext;
  onConfirm: () => void;
  onChoose: (id: string) => void;
  onClose: () => void;
  onSendAsText: () => void;
  onInsert: (name: string) => void;
  onCancelRun: () => void;
  onInsertText: (text: string) => void;
  onCopy: (text: string) => void;
}

function outcomeIcon(icon: string | undefined) {
  if (icon && (isIconName(icon) || isBrandIcon(icon))) return <Icon name={icon} size={16} />;
  return <AgentGlyph size={16} />;
}

/** The two buttons under a step that asks before it acts. */
function ConfirmActions({ variant, action, busy, onConfirm, onCancel }: { variant: "agent" | "danger"; action: string; busy: boolean; onConfirm: () => void; onCancel: () => void }) {
  return (
    <span className="qv-slash-panel__actions">
      <Button size="sm" variant={variant} disabled={busy} onClick={onConfirm}>
        {busy ? "…" : action}
      </Button>
      <Button size="sm" variant="ghost" disabled={busy} onClick={onCancel}>
        Cancel
      </Button>
    </span>
  );
}

export function CommandResultPanel(props: CommandResultPanelProps) {
  const { outcome, busy, onClose } = props;
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (outcome.kind === "pick" || outcome.kind === "preview") panel.current?.querySelector<HTMLElement>("button:not([disabled])")?.focus();
  }, [outcome]);

  switch (outcome.kind) {
    case "error":
      return (
        <div className="qv-slash-panel qv-slash-panel--error" role="alert" ref={panel}>
          <Icon name="circle-alert" size={16} />
          <span className="qv-slash-panel__text">{outcome.message}</span>
          <span className="qv-slash-panel__actions">
            {outcome.sendAsText ? (
              <Button size="sm" variant="secondary" disabled={busy} onClick={props.onSendAsText}>
                Send as a message
              </Button>
            ) : null}
            <Button size="sm" variant="ghost" disabled={busy} onClick={onClose}>
              Dismiss
            </Button>
          </span>
        </div>
      );
    case "preview":
      return (
        <div className="qv-slash-panel qv-slash-panel--preview" role="alertdialog" aria-label="Before it posts" ref={panel}>
          <div className="qv-slash-panel__head">
            <AgentGlyph size={16} />
            <span>Posts in {outcome.where}, where everyone in it sees it:</span>
          </div>
          <code className="qv-slash-panel__body">{outcome.body}</code>
          <p className="qv-slash-panel__note">{outcome.note}</p>
          <ConfirmActions variant="agent" action={outcome.action} busy={busy} onConfirm={props.onConfirm} onCancel={onClose} />
        </div>
      );
    case "confirm":
      return (
        <div className="qv-slash-panel qv-slash-panel--confirm" role="alertdialog" aria-label={outcome.text} ref={panel}>
          <Icon name="circle-alert" size={16} />
          <span className="qv-slash-panel__text">{outcome.text}</span>
          <ConfirmActions variant="danger" action={outcome.action} busy={busy} onConfirm={props.onConfirm} onCancel={onClose} />
        </div>
      );
    case "await":
      return (
        <div className="qv-slash-panel qv-slash-panel--await" role="status" aria-live="polite" ref={panel}>
          <Spinner size={14} />
          <span className="qv-slash-panel__text">{outcome.title}</span>
          <span className="qv-slash-panel__muted">Only you see this.</span>
          <span className="qv-slash-panel__actions">
            <Button size="sm" variant="ghost" onClick={props.onCancelRun}>
              Stop
            </Button>
          </span>
        </div>
      );
    case "result":
      return (
        <div className="qv-slash-panel qv-slash-panel--result" role="dialog" aria-label={outcome.title} ref={panel}>
          <div className="qv-slash-panel__head">
            {outcomeIcon(outcome.icon)}
            <strong>{outcome.title}</strong>
            <span className="qv-slash-panel__muted">Only you see this. Nothing was posted.</span>
            <Button size="sm" variant="ghost" onClick={onClose}>
              Close
            </Button>
          </div>
          <div className="qv-slash-panel__answer qv-body" dangerouslySetInnerHTML={{ __html: renderMarkdown(outcome.text) }} />
          <span className="qv-slash-panel__actions">
            <Button size="sm" variant="secondary" onClick={() => props.onCopy(outcome.text)}>
              Copy
            </Button>
            {outcome.insertable ? (
              <Button size="sm" variant="secondary" onClick={() => props.onInsertText(outcome.text)}>
                Put in the box
              </Button>
            ) : null}
          </span>
        </div>
      );
    case "pick": {
      const onListKey = (event: ReactKeyboardEvent<HTMLDivElement>) => {
        if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
        event.preventDefault();
        const buttons = Array.from(event.currentTarget.querySelectorAll<HTMLButtonElement>("button"));
        const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
        const next = event.key === "ArrowDown" ? (at + 1) % buttons.length : (at - 1 + buttons.length) % buttons.length;
        buttons[next]?.focus();
      };
      return (
        <div className="qv-slash-panel qv-slash-panel--pick" role="dialog" aria-label={outcome.title} ref={panel}>
          <strong className="qv-slash-panel__title">{outcome.title}</strong>
          <div className="qv-slash-panel__options" role="listbox" aria-label={outcome.title} onKeyDown={onListKey}>
            {outcome.options.map((option) => (
              <button key={option.id} type="button" role="option" aria-selected={false} className="qv-rowbtn qv-slash-panel__option" disabled={busy} onClick={() => props.onChoose(option.id)}>
                {option.agent ? <AgentGlyph size={14} /> : <Icon name="chevron-right" size={14} />}
                <span>{option.label}</span>
                {option.detail ? <span className="qv-slash-panel__muted">{option.detail}</span> : null}
              </button>
            ))}
          </div>
          {outcome.note ? <p className="qv-slash-panel__note">{outcome.note}</p> : null}
          <span className="qv-slash-panel__actions">
            <Button size="sm" variant="ghost" disabled={busy} onClick={onClose}>
              Cancel
            </Button>
          </span>
        </div>
      );
    }
    case "help":
      return <HelpPanel {...props} query={outcome.query} />;
    default:
      return null;
  }
}

function HelpPanel({ commands, context, query, onClose, onInsert }: CommandResultPanelProps & { query: string }) {
  const q = query.trim().replace(/^\//, "").toLowerCase();
  const groups = groupedCommands(commands, context)
    .map((group) => ({ ...group, entries: group.entries.filter((e) => e.command.name.includes(q)) }))
    .filter((group) => group.entries.length > 0);
  return (
    <div className="qv-slash-panel qv-slash-panel--help" role="dialog" aria-label="Slash commands">
      <div className="qv-slash-panel__head">
        <strong>Slash commands</strong>
        <span className="qv-slash-panel__muted">Start a message with / to run one here. // at the start sends a slash.</span>
        <Button size="sm" variant="ghost" onClick={onClose}>
          Close
        </Button>
      </div>
      <div className="qv-slash-help">
        {groups.length === 0 ? <p>No command matches “{query}”.</p> : null}
        {groups.map((group) => (
          <section key={group.group}>
            <h3 className="qv-menu__group">{group.label}</h3>
            {group.entries.map(({ command, state }) => (
              <button
                key={command.name}
                type="button"
                className="qv-rowbtn qv-slash-help__row"
                title={state === true ? `Start writing /${command.name}` : state}
                onClick={() => onInsert(command.name)}
              >
                <CommandIcon command={command} size={14} />
                <code>{commandUsage(command)}</code>
                <span>{state === true ? command.description : state}</span>
                {command.examples.length ? <span className="qv-slash-panel__muted">{command.examples.slice(0, 2).join(" · ")}</span> : null}
              </button>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}
