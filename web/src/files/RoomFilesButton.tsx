import { IconButton } from "../ui";
import { useWorkspace } from "../workspace/context";

const OPEN_FILES_EVENT = "quorvane:open-files";

/** The conversation header's way to its files; the main view opens the Files page scoped to it. */
export function RoomFilesButton({ conversationId }: { conversationId: string }) {
  const ws = useWorkspace();
  if (!ws.capabilities.files) return null;
  return (
    <IconButton
      icon="folder"
      label="Files in this conversation"
      onClick={() => window.dispatchEvent(new CustomEvent(OPEN_FILES_EVENT, { detail: { roomId: conversationId } }))}
    />
  );
}
