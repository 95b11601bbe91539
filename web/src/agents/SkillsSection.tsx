import { useRef, useState } from "react";
import { firstName } from "../lib/format";
import { ExampleFigure, ExampleRow, SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Button, ConfirmButton, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { failureText } from "./hooks";
import { readSkillFolder, readSkillZip, type SkillUpload } from "./skillArchive";
import { formatSkillSize, useAgentToolsApi, useWorkspaceSkills, type WorkspaceSkill } from "./tools";
import "./agents.css";

/* Workspace settings › Skills: uploading a folder or a .zip, the list, undoing and removing. */

const SAMPLES = [
  ["release-notes", "v3", "Write release notes from merged pull requests, in our voice"],
  ["postgres-migrations", "v1", "How we write, check and roll back a migration"],
  ["incident-review", "v2", "Timeline, impact and follow-ups, from the room's thread"],
];

const shortDay = (iso: string | undefined) => {
  const date = iso ? new Date(iso) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString("en-US", { month: "short", day: "numeric" }) : "";
};

export function SkillsSection({ go }: Pick<SectionProps, "go">) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentToolsApi();
  const { skills, reload } = useWorkspaceSkills();
  const [uploading, setUploading] = useState(false);
  const folderInput = useRef<HTMLInputElement>(null);
  const zipInput = useRef<HTMLInputElement>(null);
  const owner = ws.me.role === "owner";
  const files = Boolean(ws.state.workspace.capabilities?.files);

  const upload = async (read: () => Promise<SkillUpload>) => {
    setUploading(true);
    try {
      const body = await read();
      const skill = (await api.uploadSkill(body)) as WorkspaceSkill;
      const before = skills?.find((s) => s.name === skill.name);
      reload();
      if (before && before.version === skill.version) toast(`${skill.name} hasn't changed since v${skill.version}`);
      else if (skill.version > 1) toast(`${skill.name} is now v${skill.version}. Agents with it get it on their next run.`);
      else toast(`${skill.name} is in the workspace. Pick it for an agent in its Tools section.`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setUploading(false);
    }
  };

  const remove = async (skill: WorkspaceSkill, version?: number) => {
    try {
      await api.removeSkill(skill.name, version);
      reload();
      toast(version ? `${skill.name} v${version} is removed: agents get the version before it` : `${skill.name} is removed from the workspace and its agents`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    }
  };

  const count = skills?.length ?? 0;
  return (
    <div className="ag-page">
      <SectionHeader
        title="Skills"
        sub="Folders with a SKILL.md: instructions, scripts and references for a kind of task. Agents use one when a request fits. Choose them for each agent in its Tools section."
      />
      {!files ? (
        <p className="ag-hint">
          Skills are kept in the workspace's file storage, which isn't set up yet.{" "}
          {owner ? (
            <Button variant="link" onClick={() => go("storage")}>
              Set up file storage
            </Button>
          ) : (
            "A workspace owner can add it."
          )}
        </p>
      ) : owner ? (
        <div className="sk-upload">
          <Button variant="secondary" icon="folder-open" disabled={uploading} onClick={() => folderInput.current?.click()}>
            {uploading ? "Uploading…" : "Upload a folder"}
          </Button>
          <Button variant="secondary" icon="upload" disabled={uploading} onClick={() => zipInput.current?.click()}>
            Upload a .zip
          </Button>
          <input
            ref={folderInput}
            type="file"
            multiple
            hidden
            aria-label="Skill folder"
            {...({ webkitdirectory: "" } as Record<string, string>)}
            onChange={(e) => {
              const chosen = [...(e.target.files ?? [])];
              e.target.value = "";
              if (chosen.length > 0) void upload(() => readSkillFolder(chosen));
            }}
          />
          <input
            ref={zipInput}
            type="file"
            hidden
            aria-label="Skill .zip file"
            accept=".zip,application/zip"
            onChange={(e) => {
              const chosen = e.target.files?.[0];
              e.target.value = "";
              if (chosen) void upload(() => readSkillZip(chosen));
            }}
          />
          <p className="ag-hint">A SKILL.md at its top, with a name and a description in its frontmatter. Up to 5 MB. The same name again makes a new version.</p>
        </div>
      ) : (
        <p className="ag-hint">Workspace owners add skills.</p>
      )}
      {skills === null ? (
        <p className="ag-hint">Loading…</p>
      ) : count === 0 ? (
        <ExampleFigure caption="No skills yet. This is what they look like">
          {SAMPLES.map(([name, version, description]) => (
            <ExampleRow key={name} icon="book-open" title={`${name} ${version}`} detail={description} />
          ))}
        </ExampleFigure>
      ) : (
        <SettingsGroup title={`${count} ${count === 1 ? "skill" : "skills"}`}>
          {skills.map((skill) => {
            const who = skill.uploadedBy ? ws.member(skill.uploadedBy) : undefined;
            return (
              <SettingsRow
                key={skill.name}
                icon="book-open"
                title={skill.name}
                detail={
                  <>
                    {skill.description}
                    <br />
                    <span className="sk-list__meta">
                      v{skill.version}
                      {skill.versions > 1 ? ` (${skill.versions} versions)` : ""} · {skill.files} {skill.files === 1 ? "file" : "files"} · {formatSkillSize(skill.size)} ·{" "}
                      {who ? `${firstName(who.displayName)}, ` : ""}
                      {shortDay(skill.uploadedAt)}
                    </span>
                  </>
                }
                trailing={
                  owner ? (
                    <>
                      {skill.versions > 1 ? (
                        <ConfirmButton confirmLabel={`Remove v${skill.version}`} onConfirm={() => void remove(skill, skill.version)}>
                          Undo v{skill.version}
                        </ConfirmButton>
                      ) : null}
                      <ConfirmButton confirmLabel="Remove from every agent" onConfirm={() => void remove(skill)}>
                        Remove
                      </ConfirmButton>
                    </>
                  ) : undefined
                }
              />
            );
          })}
        </SettingsGroup>
      )}
    </div>
  );
}
