import { Icon, AgentGlyph } from "../ui";
import { FILE_KINDS, fileKind, type KindInput } from "./kinds";
import { uploadStageText, type UploadStageState } from "./uploads";
import "./fileIcon.css";

export function FileIcon({ file, size = 32, byAgent }: { file: KindInput; size?: number; byAgent?: boolean }) {
  const kind = FILE_KINDS[fileKind(file)];
  return (
    <span className={`qv-fileicon qv-fileicon--${fileKind(file)}`} role="img" aria-label={kind.label} style={{ width: size, height: size }}>
      <Icon name={kind.icon} size={Math.round(size * 0.56)} />
      {byAgent ? (
        <span className="qv-fileicon__agent" title="Made by an agent">
          <AgentGlyph size={9} />
        </span>
      ) : null}
    </span>
  );
}

/** A 16 px ring that fills as a file uploads, with a check once it's done. */
export function UploadRing({ name, state }: { name: string; state: UploadStageState }) {
  const r = 6;
  const length = 2 * Math.PI * r;
  const text = uploadStageText(state);
  return (
    <span role="progressbar" aria-label={`Uploading ${name}`} aria-valuemin={0} aria-valuemax={100} aria-valuenow={state.percent} aria-valuetext={text} className="qv-uploadring">
      <svg width={16} height={16} viewBox="0 0 16 16" aria-hidden="true">
        <circle cx={8} cy={8} r={r} fill="none" stroke="var(--qv-line-strong)" strokeWidth={2} />
        {state.stage === "uploaded" ? (
          <path d="M5 8.2l2 2 4-4.2" fill="none" stroke="var(--qv-ok)" strokeWidth={1.8} />
        ) : (
          <circle cx={8} cy={8} r={r} fill="none" stroke="var(--qv-focus)" strokeWidth={2} strokeDasharray={`${(state.percent / 100) * length} ${length}`} transform="rotate(-90 8 8)" />
        )}
      </svg>
    </span>
  );
}
