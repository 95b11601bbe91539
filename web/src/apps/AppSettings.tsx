import { useEffect, useMemo, useRef, useState } from "react";
import { hasFeature } from "../api/features";
import { Avatar, Button, Choices, ConfirmButton, Field, IconButton, Select, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { normalizeAllowedHost, type App, type MovePreview, type Standing } from "./api";
import { AppGlyphPicker } from "./AppGlyph";
import { useApps } from "./AppsProvider";
import { useOneAtATime } from "./useAppActions";
import { appMoment, appPeopleList, appPersonName, appPlace, plural } from "./words";
import type { Conversation } from "../api/types";

const NOT_A_WEB_ADDRESS = "That isn't a web address.";

/** The sentences of a move preview. */
export function moveWords(preview: MovePreview, visibilityNow: App["visibility"]): string[] {
  const lines: string[] = [];
  if (preview.gain.length > 0) {
    const records = preview.records > 0 ? ` (${plural(preview.records, "record", "records")})` : "";
    lines.push(`${appPeopleList(preview.gain.map((p) => p.name))} will be able to open it and see its data${records}.`);
  } else lines.push("No one new will be able to open it.");
  if (preview.lose.length > 0) lines.push(`${appPeopleList(preview.lose.map((p) => p.name))} won't any more.`);
  if (visibilityNow === "workspace" && preview.visibilityAfter === "room") {
    lines.push(`It's shared with the whole workspace now; in ${preview.to.label} only the people there will see it.`);
  }
  if (preview.pausesAutomations > 0) {
    lines.push(`${plural(preview.pausesAutomations, "automation", "automations")} in other rooms ${preview.pausesAutomations === 1 ? "reads" : "read"} its records and will pause.`);
  }
  return lines;
}

export function AppSettings({ app, onChanged }: { app: App; onChanged: (app?: App) => void }) {
  const ws = useWorkspace();
  const { api } = useApps();
  const toast = useToast();
  const { busy, run } = useOneAtATime();
  const manager = Boolean(app.canManage);
  const room = ws.state.conversations.get(app.roomId);
  const place = appPlace(room, ws.conversationTitle);
  const privateRoom = !room || room.kind !== "room" || Boolean(room.private);

  const [name, setName] = useState(app.name);
  const [icon, setIcon] = useState(app.icon ?? "dashboard");
  const [description, setDescription] = useState(app.description ?? "");
  useEffect(() => {
    setName(app.name);
    setIcon(app.icon ?? "dashboard");
    setDescription(app.description ?? "");
  }, [app.name, app.icon, app.description]);
  const aboutChanged = name.trim() !== app.name || icon !== (app.icon ?? "dashboard") || description !== (app.description ?? "");

  const save = (body: Parameters<typeof api.update>[1], word: string) =>
    void run(() => api.update(app.id, body), word).then((changed) => {
      if (changed) onChanged(changed);
    });

  const [host, setHost] = useState("");
  const allow = () => {
    const origin = normalizeAllowedHost(host);
    if (!origin) {
      toast(NOT_A_WEB_ADDRESS, { tone: "danger" });
      return;
    }
    const list = [...new Set([...(app.networkAllow ?? []), origin])];
    void run(() => api.update(app.id, { networkAllow: list }), `${origin} allowed`).then((changed) => {
      if (changed) {
        setHost("");
        onChanged(changed);
      }
    });
  };

  const grants = app.grants ?? [];
  const agentsWithout = ws.agents.filter((a) => !grants.some((g) => g.agentId === a.id));
  const [grantAgent, setGrantAgent] = useState("");
  const [grantLength, setGrantLength] = useState<Standing>("24h");

  // Where it lives
  const canMove = manager && !app.archivedAt && hasFeature(ws.state.workspace, "app-move");
  const moveTargets = useMemo(() => {
    const label = (c: Conversation) =>
      c.kind === "room" ? `#${c.name}${c.private ? " (private)" : ""}` : c.kind === "agent" ? `Private chat · ${ws.conversationTitle(c)}` : ws.conversationTitle(c);
    return ws.state.conversations.values()
      .filter((c) => c.id !== app.roomId)
      .map((c) => ({ value: c.id, label: label(c) }))
      .sort((a, b) => a.label.localeCompare(b.label));
  }, [ws, app.roomId]);
  const [moveTo, setMoveTo] = useState("");
  const [preview, setPreview] = useState<MovePreview | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const previewNumber = useRef(0);
  const choose = (to: string) => {
    setMoveTo(to);
    setPreview(null);
    setPreviewError(null);
    const number = ++previewNumber.current;
    api.movePreview(app.id, to).then(
      (answer) => {
        if (number === previewNumber.current) setPreview(answer);
      },
      (failure: unknown) => {
        if (number === previewNumber.current) setPreviewError(failure instanceof Error ? failure.message : String(failure));
      },
    );
  };

  return (
    <div className="qv-appsettings">
      <div className="qv-appsection__head">
        <h3>Settings</h3>
        <p className="qv-appmuted">{privateRoom ? `Only the people in ${place} change these.` : `People in ${place} change these.`}</p>
      </div>

      <section className="qv-appsection" aria-label="About">
        <h4>About</h4>
        <Field label="Name">
          <TextInput value={name} maxLength={80} disabled={!manager} onChange={(e) => setName(e.target.value)} />
        </Field>
        <div className="qv-field">
          <span className="qv-field__label">Icon</span>
          <AppGlyphPicker value={icon} onChange={setIcon} disabled={!manager} />
        </div>
        <Field label="What it's for">
          <TextArea rows={2} maxLength={500} value={description} disabled={!manager} onChange={(e) => setDescription(e.target.value)} />
        </Field>
        {manager && aboutChanged ? (
          <Button size="sm" disabled={busy || !name.trim()} onClick={() => save({ name: name.trim(), icon, description }, "Saved")}>
            Save
          </Button>
        ) : null}
      </section>

      <section className="qv-appsection" aria-label="Who sees it">
        <h4>Who sees it</h4>
        <Choices
          name={`visibility-${app.id}`}
          value={app.visibility}
          onChange={(value) => {
            if (!manager || value === app.visibility) return;
            save({ visibility: value as App["visibility"] }, value === "workspace" ? "Everyone in the workspace sees it now" : `Only ${place} sees it now`);
          }}
          options={[
            {
              id: "room",
              label: `The people in ${place}`,
              detail: privateRoom ? "Like the conversation itself: nobody else, workspace owners included." : "Anyone who joins the room sees it too.",
              disabled: !manager,
            },
            {
              id: "workspace",
              label: "Everyone in the workspace",
              detail: "They open it and see its data. Publishing and settings stay with the people above.",
              disabled: !manager || room?.kind !== "room",
              risky: room?.kind === "room" && Boolean(room.private),
              warning: room?.kind === "room" && room.private ? `#${room.name} is private: its app's data would be seen by everyone.` : undefined,
            },
          ]}
        />
      </section>

      <section className="qv-appsection" aria-label="Connections">
        <h4>Connections</h4>
        <p>
          <strong>Quorvane only</strong> <span className="qv-appmuted">The app loads only its own files and reaches only its own data. {(app.networkAllow ?? []).length === 0 ? " It can't send anything anywhere else." : " It can send requests only to the places below."}</span>
        </p>
        <ul className="qv-applist">
          {(app.networkAllow ?? []).map((origin) => (
            <li key={origin}>
              <code>{origin}</code> <span className="qv-appmuted">It may also send requests here, with whatever data it has.</span>
              {manager ? (
                <IconButton
                  icon="x"
                  size="sm"
                  label={`Stop allowing ${origin}`}
                  disabled={busy}
                  onClick={() => save({ networkAllow: (app.networkAllow ?? []).filter((o) => o !== origin) }, "Removed")}
                />
              ) : null}
            </li>
          ))}
        </ul>
        {manager ? (
          <div className="qv-appsettings__row">
            <TextInput aria-label="Host to allow" placeholder="https://api.example.com" value={host} onChange={(e) => setHost(e.target.value)} />
            <Button size="sm" variant="secondary" disabled={busy || !host.trim()} onClick={allow}>
              Allow
            </Button>
          </div>
        ) : null}
      </section>

      <section className="qv-appsection" aria-label="Publishing without asking">
        <h4>Publishing without asking</h4>
        {grants.length === 0 ? (
          <p>
            <strong>Agents ask every time</strong> <span className="qv-appmuted">An agent&apos;s new version waits on a card until someone here publishes it.</span>
          </p>
        ) : (
          <ul className="qv-applist">
            {grants.map((grant) => {
              const agent = ws.member(grant.agentId);
              return (
                <li key={grant.id}>
                  {agent ? <Avatar name={agent.displayName} handle={agent.handle} kind={agent.kind} memberId={agent.id} size={26} /> : null}
                  <strong>{agent ? `@${agent.handle}` : "An agent"}</strong>{" "}
                  <span className="qv-appmuted">
                    {grant.expiresAt ? `Until ${appMoment(grant.expiresAt)}` : "Until someone stops it"} · by {appPersonName(ws.member(grant.grantedBy))}
                  </span>
                  {manager ? (
                    <Button size="sm" variant="ghost" disabled={busy} onClick={() => void run(() => api.revoke(app.id, grant.id), "It asks again from now on").then(() => onChanged())}>
                      Stop
                    </Button>
                  ) : null}
                </li>
              );
            })}
          </ul>
        )}
        {manager && agentsWithout.length > 0 ? (
          <div className="qv-appsettings__row">
            <Select aria-label="Choose an agent" placeholder="Choose an agent" value={grantAgent} options={agentsWithout.map((a) => ({ value: a.id, label: `@${a.handle}` }))} onChange={(e) => setGrantAgent(e.target.value)} />
            <Select
              aria-label="For how long"
              value={grantLength}
              options={[
                { value: "24h", label: "For 24 hours" },
                { value: "always", label: "Until I stop it" },
              ]}
              onChange={(e) => setGrantLength(e.target.value as Standing)}
            />
            <Button size="sm" variant="secondary" disabled={busy || !grantAgent} onClick={() => void run(() => api.grant(app.id, grantAgent, grantLength), "It publishes this app without asking now").then(() => { setGrantAgent(""); onChanged(); })}>
              Let it publish
            </Button>
          </div>
        ) : null}
      </section>

      {canMove ? (
        <section className="qv-appsection" aria-label="Where it lives">
          <h4>Where it lives</h4>
          <p>
            <strong>In {place}</strong> <span className="qv-appmuted">Move it to another conversation you&apos;re in. It keeps its releases, data, saved views and approvals; only who can open it changes.</span>
          </p>
          <Select aria-label="Move it to…" placeholder="Move it to…" value={moveTo} options={moveTargets} onChange={(e) => choose(e.target.value)} />
          {previewError ? <p className="qv-apperror">{previewError}</p> : null}
          {preview ? (
            <div className="qv-appmove">
              {moveWords(preview, app.visibility).map((line) => (
                <p key={line}>{line}</p>
              ))}
              <ConfirmButton
                disabled={busy}
                confirmLabel={`Move to ${preview.to.label}`}
                onConfirm={() =>
                  void run(() => api.move(app.id, preview.to.id), `Moved to ${preview.to.label}`).then((moved) => {
                    if (moved) {
                      setPreview(null);
                      setMoveTo("");
                      onChanged(moved);
                    }
                  })
                }
              >
                Move it
              </ConfirmButton>
            </div>
          ) : null}
        </section>
      ) : null}

      {manager ? (
        <section className="qv-appsection" aria-label="Archive">
          {app.archivedAt ? (
            <>
              <h4>Archived</h4>
              <p className="qv-appmuted">Nobody can open it. Its data and releases are kept.</p>
              <Button size="sm" variant="secondary" disabled={busy} onClick={() => void run(() => api.restore(app.id), "Restored").then((a) => a && onChanged(a))}>
                Restore
              </Button>
            </>
          ) : (
            <>
              <h4>Archive this app</h4>
              <p className="qv-appmuted">It leaves everyone&apos;s lists and stops opening. Its data and releases are kept, and you can restore it.</p>
              <ConfirmButton disabled={busy} confirmLabel="Archive it" onConfirm={() => void run(() => api.archive(app.id), "Archived").then((a) => a && onChanged(a))}>
                Archive
              </ConfirmButton>
            </>
          )}
        </section>
      ) : (
        <p className="qv-appmuted">
          {" "}You see this app because {app.visibility === "workspace" ? "it's shared with the workspace" : `you're in ${place}`}.
        </p>
      )}
    </div>
  );
}
