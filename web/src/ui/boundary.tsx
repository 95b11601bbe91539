import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button, IconButton } from "./Button";
import { Icon } from "./Icon";
import { useEscapeLayer } from "./layers";

interface BoundaryProps {
  /** Shown in place of what couldn't be drawn: what can still be shown of it, or a word. */
  fallback: ReactNode;
  /** Names the part in the log ("a message", "the event inspector"). */
  what: string;
  /** Drawing is tried again when this changes (the data that failed was replaced). */
  retryOn?: unknown;
  /** Told once when the part fails. */
  onFail?: () => void;
  children?: ReactNode;
}

/**
 * One part (a row, a card, a pane, a dialog) that fails to draw, usually over a value from outside
 * of a shape nobody expected, shows its fallback instead of taking the window down.
 */
export class DrawingBoundary extends Component<BoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`Quorvane couldn't draw ${this.props.what}`, error, info.componentStack);
    this.props.onFail?.();
  }

  componentDidUpdate(previous: BoundaryProps) {
    if (this.state.failed && !Object.is(previous.retryOn, this.props.retryOn)) this.setState({ failed: false });
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

/** Where the person goes from a part that couldn't be shown. */
interface WayBack {
  label: string;
  onClick: () => void;
}

interface PartBoundaryProps {
  /** Names the part in the log ("the Files page", "the to-do pane"). */
  what: string;
  /**
   * Where the person is: the part is drawn afresh when it changes, so going elsewhere and back
   * tries again.
   */
  at: string;
  /** A page fills the stage, a pane stands beside it (over it when `overlay`), a section sits in a page. */
  place: "page" | "pane" | "section";
  /** The accessible name of the page or pane shown in its place. */
  label?: string;
  overlay?: boolean;
  back?: WayBack;
  onFail?: () => void;
  children?: ReactNode;
}

/**
 * A page, pane or section that fails to draw says so, with a way back, and leaves the rest of the
 * window working: the sidebar, the other panes, the dialogs.
 */
export function PartBoundary({ what, at, place, label, overlay = false, back, onFail, children }: PartBoundaryProps) {
  return (
    <DrawingBoundary key={at} what={what} onFail={onFail} fallback={<BrokenPart place={place} label={label} overlay={overlay} back={back} />}>
      {children}
    </DrawingBoundary>
  );
}

function BrokenPart({ place, label, overlay, back }: Pick<PartBoundaryProps, "place" | "label" | "overlay" | "back">) {
  const words = (
    <>
      <Icon name="circle-alert" size={18} className="qv-broken__icon" />
      <p className="qv-broken__text">This part couldn&apos;t be shown.</p>
    </>
  );
  if (place === "pane") return <BrokenPane label={label ?? "Details"} overlay={overlay ?? false} back={back} words={words} />;
  const Tag = place === "page" ? "section" : "div";
  return (
    <Tag className={`qv-broken qv-broken--${place}`} role="alert" aria-label={label}>
      {words}
      {back ? (
        <Button variant="secondary" size="sm" onClick={back.onClick}>
          {back.label}
        </Button>
      ) : null}
    </Tag>
  );
}

/** A pane's place, kept with its Close button and Escape, so it goes as the pane would have. */
function BrokenPane({ label, overlay, back, words }: { label: string; overlay: boolean; back?: WayBack; words: ReactNode }) {
  useEscapeLayer(Boolean(back), () => back?.onClick());
  return (
    <aside className={overlay ? "qv-broken qv-broken--pane qv-broken--overlay" : "qv-broken qv-broken--pane"} aria-label={label}>
      {back ? <IconButton icon="x" label={back.label} size="sm" className="qv-broken__close" onClick={back.onClick} /> : null}
      <div className="qv-broken__body" role="alert">
        {words}
      </div>
    </aside>
  );
}
