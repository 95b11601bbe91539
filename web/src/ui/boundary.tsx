import { Component, type ErrorInfo, type ReactNode } from "react";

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
