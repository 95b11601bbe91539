import { useState } from "react";
import { errorText } from "../api/errors";
import type { Conversation } from "../api/types";
import { Button, Icon, Modal, Tabs, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useHuddles } from "./context";
import { PeoplePicker } from "./PeoplePicker";
import { canHoldHuddle, firstName, listNames } from "./words";

/** An open direct message whose members are exactly these people and the user. */
export function existingDm(conversations: Conversation[], meId: string, ids: string[]): Conversation | undefined {
  const wanted = [...new Set([meId, ...ids])].sort().join(",");
  return conversations.find((c) => c.kind === "dm" && !c.purpose && !c.archivedAt && [...new Set(c.memberIds)].sort().join(",") === wanted);
}

/** Starts a huddle with people (in their direct message) or in a room. */
export function StartHuddleDialog({ recent, onClose }: { recent: string[]; onClose: () => void }) {
  const h = useHuddles();
  const ws = useWorkspace();
  const toast = useToast();
  const [tab, setTab] = useState<"people" | "room">("people");
  const [people, setPeople] = useState<string[]>([]);
  const [roomId, setRoomId] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [starting, setStarting] = useState(false);
  const needle = search.trim().toLowerCase();
  const all = ws.state.conversations.values();
  const rooms = all
    .filter((c) => c.kind === "room" && c.memberIds.includes(ws.me.id) && canHoldHuddle(c, ws.me.id))
    .filter((c) => !needle || (c.name ?? "").toLowerCase().includes(needle))
    .sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  const room = roomId ? all.find((c) => c.id === roomId) : undefined;
  const ready = tab === "people" ? people.length > 0 : Boolean(room);

  const start = async () => {
    setStarting(true);
    try {
      let target: string;
      if (tab === "people") {
        const found = existingDm(all, ws.me.id, people);
        if (found) target = found.id;
        else {
          const dm = await ws.api.openDm(people);
          ws.upsertConversation(dm);
          target = dm.id;
        }
      } else target = room!.id;
      h.start(target);
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setStarting(false);
    }
  };

  const foot =
    tab === "people" ? (people.length ? `Rings ${listNames(people.map((id) => firstName(ws.displayName(id))))} now.` : "") : room ? `Everyone in #${room.name ?? ""} can join.` : "";

  return (
    <Modal
      width={520}
      header="Start a huddle"
      onClose={onClose}
      footer={
        <>
          <span className="qv-start__foot">{foot}</span>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button icon="headphones" disabled={!ready || starting} onClick={() => void start()}>
            Start now
          </Button>
        </>
      }
    >
      <div role="group" aria-label="Where">
        <Tabs
          tabs={[
            { id: "people", label: "With people" },
            { id: "room", label: "In a room" },
          ]}
          value={tab}
          onChange={(id) => setTab(id as "people" | "room")}
        />
      </div>
      {tab === "people" ? (
        <PeoplePicker selected={people} onChange={setPeople} recent={recent} autoFocus />
      ) : (
        <>
          <input className="qv-start__search" aria-label="Search your rooms" placeholder="Search your rooms" autoFocus value={search} onChange={(e) => setSearch(e.target.value)} />
          <div className="qv-start__rooms" role="radiogroup" aria-label="Rooms">
            {rooms.length === 0 ? (
              <p className="qv-picker__empty">{needle ? "No room matches." : "You're not in any rooms yet."}</p>
            ) : (
              rooms.map((c) => {
                const running = h.byRoom(c.id);
                return (
                  <div key={c.id} role="radio" tabIndex={0} aria-checked={roomId === c.id} className="qv-start__room" onClick={() => setRoomId(c.id)} onKeyDown={(e) => (e.key === " " || e.key === "Enter") && setRoomId(c.id)}>
                    <Icon name={c.private ? "lock" : "hash"} size={14} />
                    <span>{c.name}</span>
                    <small>{running ? "Huddle live now: you'll join it" : `${c.memberIds.length} ${c.memberIds.length === 1 ? "member" : "members"}`}</small>
                  </div>
                );
              })
            )}
          </div>
        </>
      )}
    </Modal>
  );
}
