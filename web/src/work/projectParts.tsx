import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { onSideEvent } from "../api/events";
import { useWorkspace } from "../workspace/context";
import { isFullProject, type Project } from "./project";
import "./tasks.css";

// The overview tab and the new project dialog load on first use, each in its own chunk.
const LazyProjectOverview = lazy(() => import("./ProjectOverview").then((m) => ({ default: m.ProjectOverview })));
const LazyNewProjectDialog = lazy(() => import("./NewProjectDialog").then((m) => ({ default: m.NewProjectDialog })));

/** A project's full record for its members; null until loaded, when it fails, or for someone not in it. */
function useProjectRecord(projectId: string | null): { project: Project | null; reload: () => void } {
  const ws = useWorkspace();
  const api = ws.api;
  const [found, setFound] = useState<{ id: string; project: Project | null } | null>(null);
  const load = useCallback(() => {
    if (!projectId) return;
    api.project(projectId).then(
      (answer) => setFound({ id: projectId, project: isFullProject(answer) ? (answer as Project) : null }),
      () => setFound({ id: projectId, project: null }),
    );
  }, [api, projectId]);
  useEffect(() => {
    load();
    return onSideEvent((event) => {
      if (event.type === "project.changed" && (event as { projectId?: unknown }).projectId === projectId) load();
    });
  }, [load, projectId]);
  return { project: projectId && found?.id === projectId ? found.project : null, reload: load };
}

/** The Work view's "Overview" tab of one project. */
export function ProjectOverviewTab({ projectId, onChanged, onGone, onOpenRoom }: { projectId: string; onChanged: () => void; onGone: () => void; onOpenRoom?: (roomId: string) => void }) {
  const { project, reload } = useProjectRecord(projectId);
  const placeholder = (
    <p className="w1-empty" role="status">
      Loading the project
    </p>
  );
  if (!project) return placeholder;
  return (
    <Suspense fallback={placeholder}>
      <LazyProjectOverview
        project={project}
        onOpenRoom={onOpenRoom}
        onGone={onGone}
        onChanged={() => {
          reload();
          onChanged();
        }}
      />
    </Suspense>
  );
}

/** The "New project" dialog, loaded when first opened. */
export function NewProjectHost({ open, onClose, onCreated }: { open: boolean; onClose: () => void; onCreated: (project: Project) => void }) {
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <LazyNewProjectDialog onClose={onClose} onCreated={onCreated} />
    </Suspense>
  );
}
