import type { Member } from "../api/types";
import { SectionHeader } from "../settings/blocks";
import { MemoryView } from "./MemoryView";
import type { useAgentMemory } from "./useAgentMemory";

/** The "Memory" tab of an agent's page. */
export function AgentMemoryTab({
  agent,
  canEdit,
  memory,
  onOpenConversation,
}: {
  agent: Member;
  canEdit: boolean;
  memory: ReturnType<typeof useAgentMemory>;
  onOpenConversation?: (id: string) => void;
}) {
  return (
    <>
      <SectionHeader
        title="Memory"
        sub={`${agent.displayName} keeps what it learns in the conversations it's in, what it saves while helping someone, and what people add. A run gets the core memories and the ones that best match its message, and only what the person asking could read.`}
      />
      <MemoryView
        key={agent.id}
        agent={agent}
        memories={memory.memories}
        setMemories={memory.setMemories}
        stats={memory.stats}
        onChanged={memory.reloadStats}
        error={memory.error}
        onRetry={memory.retry}
        canEdit={canEdit}
        onOpenConversation={onOpenConversation}
      />
    </>
  );
}
