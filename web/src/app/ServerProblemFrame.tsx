import type { ReactNode } from "react";
import { Button } from "../ui";
import { TitleBar } from "../ui/TitleBar";
import { WordMark } from "./WordMark";
import { useSignOutDialog } from "../session/useSignOutDialog";

/** The full-window screen for a server the app can't use yet: try again, another server, or sign out. */
export function ServerProblemFrame(props: {
  label: string;
  title: ReactNode;
  text: ReactNode;
  onRetry: () => void;
  onAddServer: () => void;
}) {
  const { ask, dialog } = useSignOutDialog();
  return (
    <div className="qv-hallway qv-servererror">
      <TitleBar className="qv-hallway__titlebar" />
      <div className="qv-servererror__body">
        <WordMark large />
        <h1 className="qv-servererror__title">{props.title}</h1>
        <p className="qv-servererror__text">{props.text}</p>
        <div className="qv-servererror__actions">
          <Button size="lg" onClick={props.onRetry}>
            Try again
          </Button>
          <Button size="lg" variant="secondary" className="qv-btn--on-dark" onClick={props.onAddServer}>
            Use another server
          </Button>
        </div>
        <Button variant="link" className="qv-servererror__signout" onClick={ask}>
          Sign out of {props.label}
        </Button>
      </div>
      {dialog}
    </div>
  );
}
