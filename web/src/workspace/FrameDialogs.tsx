import { Suspense } from "react";
import type { SettingsTarget } from "../app/navigation";
import type { BringRequest } from "../conversations/ConversationView";
import { LazyBringAgentDialog, LazyNewMessageDialog } from "../conversations/lazyViews";
import { BrowseRoomsDialog, CreateRoomDialog } from "../conversations/roomLazy";
import type { Conversation } from "../api/types";
import { MessageYourselfDialog } from "./MessageYourselfDialog";
import { SearchDialog, type SearchChoice } from "./SearchDialog";

export type RoomsDialog = "create" | "browse" | null;

/** The dialogs the frame opens over the stage: search, message yourself, rooms, a new message, bringing an agent. */
export function FrameDialogs({
  search,
  setSearch,
  recent,
  onSearchGo,
  selfDialog,
  setSelfDialog,
  roomsDialog,
  setRoomsDialog,
  newDm,
  setNewDm,
  bring,
  setBring,
  bringInto,
  openConversation,
  openSettings,
}: {
  search: { query: string; roomId: string | null } | null;
  setSearch: (search: null) => void;
  recent: string[];
  onSearchGo: (choice: SearchChoice) => void;
  selfDialog: boolean;
  setSelfDialog: (open: boolean) => void;
  roomsDialog: RoomsDialog;
  setRoomsDialog: (dialog: RoomsDialog) => void;
  newDm: boolean;
  setNewDm: (open: boolean) => void;
  bring: (BringRequest & { conversationId: string }) | null;
  setBring: (bring: null) => void;
  /** The conversation an agent is being brought into. */
  bringInto: Conversation | undefined;
  openConversation: (id: string) => void;
  openSettings: (target: SettingsTarget) => void;
}) {
  return (
    <>
      {search ? (
        <SearchDialog initialQuery={search.query} roomId={search.roomId} recent={recent} onClose={() => setSearch(null)} onGo={onSearchGo} />
      ) : null}
      {selfDialog ? <MessageYourselfDialog onClose={() => setSelfDialog(false)} onOpen={openConversation} /> : null}
      {roomsDialog ? (
        <Suspense fallback={null}>
          {roomsDialog === "create" ? (
            <CreateRoomDialog
              onClose={() => setRoomsDialog(null)}
              onCreated={(created) => {
                setRoomsDialog(null);
                openConversation(created.id);
              }}
            />
          ) : (
            <BrowseRoomsDialog
              onClose={() => setRoomsDialog(null)}
              onOpen={(id) => {
                setRoomsDialog(null);
                openConversation(id);
              }}
              onCreate={() => setRoomsDialog("create")}
            />
          )}
        </Suspense>
      ) : null}
      {newDm || bringInto ? (
        <Suspense fallback={null}>
          {newDm ? (
            <LazyNewMessageDialog
              onClose={() => setNewDm(false)}
              onStarted={(started) => {
                setNewDm(false);
                openConversation(started.id);
              }}
            />
          ) : null}
          {bring && bringInto ? (
            <LazyBringAgentDialog
              conversation={bringInto}
              initialAgentId={bring.agentId}
              initialBrief={bring.brief}
              onClose={() => setBring(null)}
              onDone={() => setBring(null)}
              openAgentSettings={openSettings}
            />
          ) : null}
        </Suspense>
      ) : null}
    </>
  );
}
