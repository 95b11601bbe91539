import { lazy, Suspense, useEffect, useState } from "react";
import { hasFeature } from "../api/features";
import type { FilePreview as FilePreviewPart } from "../conversations/host";
import { filePreviewsOn } from "../lib/preferences";
import { useOptionalWorkspace } from "../workspace/context";
import { previewKind } from "./kinds";

const FilePreview = lazy(() => import("./FilePreview").then((m) => ({ default: m.FilePreview })));

const PART: FilePreviewPart = {
  has: (item) => previewKind(item) !== null,
  render: (item, open) => (
    <Suspense fallback={null}>
      <FilePreview file={item} onOpen={open} />
    </Suspense>
  ),
};

/** In-message previews, while the device has them on and the server offers them. */
export function useFilePreviews(): FilePreviewPart | null {
  const ws = useOptionalWorkspace();
  const [on, setOn] = useState(filePreviewsOn);
  useEffect(() => {
    const hear = () => setOn(filePreviewsOn());
    window.addEventListener("quorvane:file-previews", hear);
    return () => window.removeEventListener("quorvane:file-previews", hear);
  }, []);
  return on && ws && hasFeature(ws.state.workspace, "file-previews") ? PART : null;
}
