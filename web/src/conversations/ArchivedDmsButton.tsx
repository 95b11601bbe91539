import { hasFeature } from "../api/features";
import { IconButton } from "../ui";
import { useWorkspace } from "../workspace/context";

/** The sidebar's way to the archived group conversations (its dialog loads when opened). */
export function ArchivedDmsButton({ onOpen }: { onOpen: () => void }) {
  const ws = useWorkspace();
  if (!hasFeature(ws.state.workspace, "dm-archive")) return null;
  return <IconButton icon="archive" label="Archived conversations" size="sm" onDark onClick={onOpen} />;
}
