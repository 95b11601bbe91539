import type { ReactNode } from "react";
import { AppsProvider, type AppsActive } from "../apps/AppsProvider";
import { AppMessageParts } from "../apps/lazy";
import { BlockMessageParts } from "../blocks/messageParts";
import { ComposerMessageParts } from "../composer/messageParts";
import { FileMessageParts } from "../files/messageParts";
import { RunMessageParts } from "../agents/runs/lazy";
import { ConversationMessageParts } from "../conversations/actionParts";
import { RoomMessageParts } from "../conversations/roomParts";
import type { JumpTarget } from "../lib/shell";
import { TodosOpener } from "../work/store";
import { TodoMessageParts } from "../work/messageParts";
import { AutomationMessageParts } from "../work/automations/messageParts";

/** What the areas put into messages (their parts of the slots), around the frame. */
export function FrameSlots({
  appsActive,
  onJump,
  onOpenTodo,
  automations,
  children,
}: {
  appsActive: AppsActive;
  onJump: (target: JumpTarget) => void;
  onOpenTodo: (id?: string) => void;
  /** Whether the workspace has automations. */
  automations: boolean;
  children: ReactNode;
}) {
  return (
    <AppsProvider active={appsActive}>
    <AppMessageParts>
    <ComposerMessageParts>
    <ConversationMessageParts>
    <RoomMessageParts>
    <BlockMessageParts>
    <FileMessageParts onJump={onJump}>
    <RunMessageParts>
    <TodoMessageParts>
    <AutomationMessageParts enabled={automations}>
    <TodosOpener onOpen={onOpenTodo} />
    {children}
    </AutomationMessageParts>
    </TodoMessageParts>
    </RunMessageParts>
    </FileMessageParts>
    </BlockMessageParts>
    </RoomMessageParts>
    </ConversationMessageParts>
    </ComposerMessageParts>
    </AppMessageParts>
    </AppsProvider>
  );
}
