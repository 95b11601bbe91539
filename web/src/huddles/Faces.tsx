import { Avatar, Icon } from "../ui";
import { useWorkspace } from "../workspace/context";

export interface FacesProps {
  ids: string[];
  size: number;
  max: number;
  speaking?: string[];
  silent?: string[];
  joining?: string[];
}

/** A row of faces: speaking ones highlighted, joining ones dimmed, the rest as "+N". */
export function Faces({ ids, size, max, speaking = [], silent = [], joining = [] }: FacesProps) {
  const ws = useWorkspace();
  const shown = ids.slice(0, max);
  const rest = ids.length - shown.length;
  return (
    <span className="qv-faces">
      {shown.map((id) => {
        const m = ws.member(id);
        const name = m?.displayName ?? "Someone";
        const state = joining.includes(id) ? "joining" : speaking.includes(id) ? "speaking" : silent.includes(id) ? "muted" : null;
        const classes = ["qv-faces__face"];
        if (state === "speaking") classes.push("qv-faces__face--speaking");
        if (state === "joining") classes.push("qv-faces__face--joining");
        return (
          <span key={id} className={classes.join(" ")} title={state ? `${name} · ${state}` : name}>
            <Avatar name={name} handle={m?.handle} kind={m?.kind} memberId={id} size={size} />
            {state === "muted" ? (
              <span className="qv-faces__muted" aria-hidden="true">
                <Icon name="mic-off" size={10} />
              </span>
            ) : null}
          </span>
        );
      })}
      {rest > 0 ? <span className="qv-faces__more">+{rest}</span> : null}
    </span>
  );
}
