import { useMemo, type ReactNode } from "react";
import { MessageServicesContext, useMessageServices } from "../conversations/host";
import { FileIcon } from "./FileIcon";
import { FileViewerProvider, useFileViewer } from "./FileViewerProvider";
import { useFilePreviews } from "./previews";

function FileParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const viewer = useFileViewer();
  const previews = useFilePreviews();
  const value = useMemo(
    () => ({
      ...outer,
      parts: {
        fileIcon: (item: { name: string; contentType: string }, size: number) => <FileIcon file={item} size={size} />,
        ...(viewer ? { openFile: viewer.openMessage } : {}),
        ...(previews ? { filePreview: previews } : {}),
        ...outer.parts,
      },
    }),
    [outer, viewer, previews],
  );
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}

/** The file viewer for the window, and what the files area draws inside message rows. */
export function FileMessageParts({ children, onJump }: { children: ReactNode; onJump?: (target: { roomId: string; messageId: string; parentId: string | null }) => void }) {
  return (
    <FileViewerProvider onJump={onJump}>
      <FileParts>{children}</FileParts>
    </FileViewerProvider>
  );
}
