import { useEffect, useMemo, useState } from "react";
import type { Member } from "../../api/types";
import { errorText } from "../../api/errors";
import { firstName, formatWhen } from "../../lib/format";
import { Button, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { RadioRows, SettingsRowGroup, SwitchRow } from "../kit";
import { ownerAccessApi, type AccessChoice, type OwnerAccess, type OwnerAccessSettings } from "../ownerAccessApi";
import { accessGrantScope, describeOwnerAskAccess } from "./approvalRules";
import "./runs.css";

const REACH_NOTE = {
  full: "It has full access, so it reaches whatever your computer can for anyone you share it with.",
  claude: "When someone else needs more, it asks you, and you decide on a card.",
  other: "Kept to its folder on Claude Code agents. Other runtimes read as far as their own sandbox allows.",
};

/** How far teammates' requests reach, who answers when they need more, and what it may do for its owner. */
export function OwnerAccessSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useMemo(() => ownerAccessApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
  const [data, setData] = useState<OwnerAccess | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    setData(null);
    setFailed(null);
    api.access(agent.id).then(
      (answer) => live && setData(answer),
      (failure) => live && setFailed(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [api, agent.id]);

  if (failed) return <p className="qv-owneraccess__failed" role="alert">{failed}</p>;
  if (!data) return null;

  const editable = data.canEdit && !saving;
  const full = agent.agent?.accessLevel === "full";
  const change = async (call: () => Promise<OwnerAccess>, done: string) => {
    setSaving(true);
    try {
      setData(await call());
      toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };
  const save = (changed: Partial<OwnerAccessSettings>, done: string) => void change(() => api.saveAccess(agent.id, changed), done);
  const settings = data.settings;
  const reachNote = full ? REACH_NOTE.full : agent.agent?.runtime === "claude-code" ? REACH_NOTE.claude : REACH_NOTE.other;
  const mayTakeBack = editable || (settings.managersAnswer && !saving);

  return (
    <>
      <RadioRows
        title="What people you share it with can reach"
        sub={reachNote}
        name={`ag-reach-${agent.id}`}
        value={settings.othersReach}
        disabled={!editable || full}
        onChange={(othersReach) => save({ othersReach }, "Saved")}
        options={[
          { id: "folder", label: "Only its folder, and what you allow", detail: "Their requests read and run in its folder. Anything else waits for your OK." },
          { id: "computer", label: "As far as its access reaches", detail: "Their requests can read files anywhere on your computer, like yours can." },
        ]}
      />
      <SettingsRowGroup title="When someone needs more">
        <SwitchRow
          label="People who manage it can answer too"
          detail="By default only you answer. Turn on to let the people you gave “Can mention and edit” answer as well."
          checked={settings.managersAnswer}
          disabled={!editable}
          onChange={(managersAnswer) => save({ managersAnswer }, managersAnswer ? "Managers can answer" : "Only you answer")}
        />
      </SettingsRowGroup>
      <SettingsRowGroup title="Access you've given">
        {data.grants.length === 0 ? <div className="sec-row">Nothing yet. When someone it's shared with needs more, it asks you.</div> : null}
        {data.grants.map((grant) => {
          const name = ws.member(grant.requesterId)?.displayName ?? "Someone";
          return (
            <div key={grant.id} className="sec-row qv-owneraccess__grant">
              <span className="sec-row__main">
                <span className="sec-row__title">
                  {name}: {describeOwnerAskAccess(grant)}
                </span>
                <span className="sec-row__detail">
                  {accessGrantScope(grant, formatWhen)} · given {formatWhen(grant.createdAt)}
                </span>
              </span>
              {mayTakeBack ? (
                <Button size="sm" variant="ghost" onClick={() => void change(() => api.revoke(agent.id, grant.id), `Taken back from ${firstName(name)}`)}>
                  Take back
                </Button>
              ) : null}
            </div>
          );
        })}
      </SettingsRowGroup>
      <RadioRows<AccessChoice>
        title="Asking teammates for you"
        sub="When you ask it to, it can ask a teammate a question for you and carry on with their answer."
        name={`ag-teammates-${agent.id}`}
        value={settings.messageTeammates}
        disabled={!editable}
        onChange={(messageTeammates) => save({ messageTeammates }, "Saved")}
        options={[
          { id: "confirm", label: "Ask me first", detail: "You see the exact question and send it yourself." },
          { id: "on", label: "Send it", detail: "It asks as soon as you tell it to." },
          { id: "off", label: "Never", detail: "It tells you to ask them yourself." },
        ]}
      />
      {settings.postElsewhere !== undefined ? (
        <RadioRows<AccessChoice>
          title="Posting in other conversations for you"
          sub="When the person it works for asks, it posts a message or a file, or forwards one, in another conversation they're in: never one they aren't."
          name={`ag-post-${agent.id}`}
          value={settings.postElsewhere}
          disabled={!editable}
          onChange={(postElsewhere) => save({ postElsewhere }, "Saved")}
          options={[
            { id: "confirm", label: "Ask me first", detail: "When it would reach people who weren't there, they see a card and post it with one click." },
            { id: "on", label: "Post it", detail: "It posts at once, and leaves a line where they asked. Bringing it into a private room still asks." },
            { id: "off", label: "Never", detail: "It tells them to post it themselves." },
          ]}
        />
      ) : null}
    </>
  );
}
