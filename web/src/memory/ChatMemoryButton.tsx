import { lazy, Suspense, useRef, useState } from "react";
import type { Member } from "../api/types";
import { Icon } from "../ui";
import { useChatMemory } from "./useChatMemory";
import "./memory.css";

const ChatMemoryPanel = lazy(() => import("./ChatMemoryPanel").then((m) => ({ default: m.ChatMemoryPanel })));

/** The brain button of a private chat with an agent, counting the memories new since the panel was last opened. */
export function ChatMemoryButton({ agent, chatId, onOpenMemory }: { agent: Member; chatId: string; onOpenMemory: () => void }) {
  const memory = useChatMemory(agent, chatId);
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState("");
  const button = useRef<HTMLButtonElement>(null);
  const count = memory.fresh.length;
  const label = count > 0 ? `What ${agent.displayName} remembers here, ${count} new` : `What ${agent.displayName} remembers here`;
  return (
    <span className="qv-chatmem__anchor">
      <button
        ref={button}
        type="button"
        className="qv-iconbtn qv-chatmem__button"
        aria-label={label}
        title={label}
        aria-haspopup="dialog"
        aria-expanded={open}
        onMouseDown={(e) => open && e.stopPropagation()}
        onClick={() => setOpen(!open)}
      >
        <Icon name="brain" size={16} />
        {count > 0 ? <span className="qv-chatmem__count">{count}</span> : null}
      </button>
      {open ? (
        <Suspense fallback={null}>
          <ChatMemoryPanel
            agent={agent}
            chatId={chatId}
            memory={memory}
            draft={draft}
            onDraft={setDraft}
            onClose={() => {
              setOpen(false);
              button.current?.focus();
            }}
            onOpenPanel={() => {
              setOpen(false);
              onOpenMemory();
            }}
          />
        </Suspense>
      ) : null}
    </span>
  );
}
