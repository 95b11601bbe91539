import { useEffect, useMemo, useState } from "react";
import { Button, Icon, PaneHeader, Select, Spinner, Tabs, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { AutomationDetail } from "./AutomationDetail";
import { AutomationEditor } from "./AutomationEditor";
import { AutomationRow } from "./parts";
import type { Automation } from "./types";
import { useAutomations, type AutomationFocus } from "./useAutomations";
import { automationAttention, needsWord } from "./words";
import "./automations.css";

export type AutomationsTab = "all" | "attention" | "mine" | "paused";

/** Which automations a tab shows. */
function inTab(tab: AutomationsTab, automation: Automation, meId: string): boolean {
  switch (tab) {
    case "all":
      return true;
    case "attention":
      return Boolean(automationAttention(automation));
    case "mine":
      return automation.createdBy === meId;
    case "paused":
      return automation.paused;
  }
}

export interface AutomationsPageProps {
  compact?: boolean;
  focus?: AutomationFocus | null;
  onFocused?: () => void;
}

export function AutomationsPage({ compact, focus, onFocused }: AutomationsPageProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const { list, error, put, drop } = useAutomations(null);
  const [tab, setTab] = useState<AutomationsTab>("all");
  const [roomFilter, setRoomFilter] = useState("");
  const [chosen, setChosen] = useState<string | null>(null);
  const [openRun, setOpenRun] = useState<string | null>(null);
  const [editor, setEditor] = useState<{ kind: "new" } | { kind: "edit"; automation: Automation } | null>(null);

  useEffect(() => {
    if (!focus) return;
    if (focus.automationId) setChosen(focus.automationId);
    setOpenRun(focus.runId ?? null);
    onFocused?.();
  }, [focus, onFocused]);

  const meId = ws.me.id;
  const roomName = (id: string) => ws.state.conversations.get(id)?.name ?? "";
  const counts = useMemo(() => {
    const all = list ?? [];
    return {
      all: all.length,
      attention: all.filter((a) => inTab("attention", a, meId)).length,
      mine: all.filter((a) => inTab("mine", a, meId)).length,
      paused: all.filter((a) => inTab("paused", a, meId)).length,
    };
  }, [list, meId]);

  const chosenAutomation = list?.find((a) => a.id === chosen) ?? null;
  const tabLabel = (label: string, count: number) => (count > 0 ? `${label} ${count}` : label);
  const subtitle =
    list === null ? "Loading…" : `${list.length} in the rooms you're in${counts.attention > 0 ? ` · ${counts.attention} ${needsWord(counts.attention)} a look` : ""}`;

  const rooms = [...new Set((list ?? []).map((a) => a.roomId))].sort((a, b) => roomName(a).localeCompare(roomName(b)));
  const shown = (list ?? []).filter((a) => inTab(tab, a, meId) && (!roomFilter || a.roomId === roomFilter));
  const groups = rooms.filter((id) => shown.some((a) => a.roomId === id)).map((id) => ({ id, items: shown.filter((a) => a.roomId === id) }));

  const newButton = (
    <Button size="sm" icon="plus" onClick={() => setEditor({ kind: "new" })}>
      New automation
    </Button>
  );

  let body;
  if (list === null) {
    body = error ? <p className="au-error">{error}</p> : <Spinner />;
  } else if (list.length === 0) {
    body = (
      <div className="au-blank">
        <Icon name="zap" size={28} />
        <p>
          <b>Automations</b> are saved work an agent does for a room: on a schedule, when a webhook is called, or whenever someone runs it. Make one here or from a room's
          details, or ask an agent to “turn this into an automation”.
        </p>
        {newButton}
      </div>
    );
  } else {
    body = (
      <>
        <div className="au-toolbar">
          <div role="group" aria-label="Which automations">
            <Tabs
              tabs={[
                { id: "all", label: tabLabel("All", counts.all) },
                {
                  id: "attention",
                  label: (
                    <span className="au-tab--attention">
                      <Icon name="triangle-alert" size={12} /> {tabLabel("Needs a look", counts.attention)}
                    </span>
                  ),
                },
                { id: "mine", label: tabLabel("Mine", counts.mine) },
                { id: "paused", label: tabLabel("Paused", counts.paused) },
              ]}
              value={tab}
              onChange={(id) => setTab(id as AutomationsTab)}
            />
          </div>
          <Select
            aria-label="Room"
            options={[
              { value: "", label: "Every room" },
              ...rooms.map((id) => {
                const room = ws.state.conversations.get(id);
                return { value: id, label: room?.private ? `🔒 ${room.name}` : `#${room?.name ?? ""}` };
              }),
            ]}
            value={roomFilter}
            onChange={(event) => setRoomFilter(event.target.value)}
          />
        </div>
        {groups.length === 0 ? (
          <p className="au-empty">Nothing here.</p>
        ) : (
          groups.map((group) => {
            const room = ws.state.conversations.get(group.id);
            return (
              <section key={group.id} className="au-group" aria-label={room?.name ?? ""}>
                <h3 className="au-group__head">
                  <Icon name={room?.private ? "lock" : "hash"} size={13} /> {room?.name ?? ""}
                </h3>
                {group.items.map((automation) => (
                  <AutomationRow
                    key={automation.id}
                    automation={automation}
                    selected={automation.id === chosen}
                    onOpen={() => {
                      setChosen((now) => (now === automation.id ? null : automation.id));
                      setOpenRun(null);
                    }}
                  />
                ))}
              </section>
            );
          })
        )}
      </>
    );
  }

  return (
    <section className={`au-page${compact ? " au-page--compact" : ""}`} aria-label="Automations">
      <PaneHeader glyph={<Icon name="zap" size={16} />} title="Automations" subtitle={subtitle} actions={list && list.length > 0 ? newButton : undefined} />
      <div className="au-page__main">
        <div className="au-page__list">{body}</div>
        {chosenAutomation ? (
          <AutomationDetail
            key={chosenAutomation.id}
            automation={chosenAutomation}
            overlay={compact}
            focusRunId={openRun}
            onChanged={put}
            onRemoved={(id) => {
              drop(id);
              setChosen(null);
            }}
            onEdit={() => setEditor({ kind: "edit", automation: chosenAutomation })}
            onClose={() => setChosen(null)}
          />
        ) : null}
      </div>
      {editor ? (
        <AutomationEditor
          roomId={editor.kind === "new" ? roomFilter || null : editor.automation.roomId}
          automation={editor.kind === "edit" ? editor.automation : null}
          onClose={() => setEditor(null)}
          onSaved={(automation, { trial }) => {
            setEditor(null);
            put(automation);
            setChosen(automation.id);
            setOpenRun(trial?.id ?? null);
            if (trial) toast("Trying it once: its answer will be in its runs");
          }}
        />
      ) : null}
    </section>
  );
}
