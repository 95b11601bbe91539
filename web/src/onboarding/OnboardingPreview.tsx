import { firstName, looksLikeEmail, nameOfAddress, previewHandle, tileLetters, type OnboardingDraft } from "./model";

const MAX_PEOPLE = 5;

/** A miniature of the workspace as the flow fills it in; decoration only. */
export function OnboardingPreview({ draft, step, workspaceName }: { draft: OnboardingDraft; step: number; workspaceName: string }) {
  const connected = draft.connected;
  const rooms = draft.rooms.length > 0 ? draft.rooms : ["general"];
  const typed = step === 2 ? draft.invites.filter(looksLikeEmail).map((a) => a.trim().toLowerCase()) : [];
  const invited = [...new Set([...draft.invited, ...typed])].map(nameOfAddress);
  const people = [draft.name.trim() || "You", ...draft.people.map((p) => p.name), ...invited].slice(0, MAX_PEOPLE);
  const agentName = draft.agent?.displayName ?? draft.agentName.trim();
  return (
    <div className="ob-preview" aria-hidden="true">
      <div className="ob-preview__bar">
        <span style={{ background: "#ED6A5E" }} />
        <span style={{ background: "#F5BF4F" }} />
        <span style={{ background: "#61C554" }} />
      </div>
      <div className="ob-preview__ws">
        <span className="ob-preview__tile">{tileLetters(workspaceName)}</span>
        {workspaceName || "Your workspace"}
      </div>
      <div className={step >= 1 ? "ob-preview__sec ob-preview__sec--lit" : "ob-preview__sec"}>
        <b>Rooms</b>
        {rooms.map((room, i) => (
          <span key={room} className={i === 0 && step >= 5 ? "ob-preview__row ob-preview__row--on" : "ob-preview__row"}>
            # {room}
          </span>
        ))}
      </div>
      <div className={step >= 4 ? "ob-preview__sec ob-preview__sec--lit" : "ob-preview__sec"}>
        <b>Agents</b>
        {agentName ? (
          <span className="ob-preview__row">
            <span className={connected ? "ob-preview__dot ob-preview__dot--on" : "ob-preview__dot"} />
            {agentName} @{previewHandle(draft.agent?.handle, draft.agentName)}
          </span>
        ) : (
          <span className="ob-preview__row ob-preview__row--faint">Your first agent appears here</span>
        )}
      </div>
      <div className={step >= 2 ? "ob-preview__sec ob-preview__sec--lit" : "ob-preview__sec"}>
        <b>People</b>
        {people.map((name, i) => (
          <span key={`${name}:${i}`} className="ob-preview__row">
            {i === 0 ? `${firstName(name) ? name : "You"} · you` : name}
          </span>
        ))}
        {step === 2 && people.length === 1 ? <span className="ob-preview__row ob-preview__row--faint">Invited teammates appear here</span> : null}
      </div>
      <div className="ob-preview__foot">
        <span className={connected ? "ob-preview__dot ob-preview__dot--on" : "ob-preview__dot"} />
        {connected ? connected.name : draft.computer ? `Waiting for ${draft.computer.gateway.name}` : "No computer yet"}
      </div>
    </div>
  );
}
