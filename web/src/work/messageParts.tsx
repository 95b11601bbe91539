import { useMemo, type ReactNode } from "react";
import { MessageServicesContext, useMessageServices, type MessageParts } from "../conversations/host";
import { MessageTodoMarker } from "./messageTodo";
import { useTodoPick } from "./store";

/** Gives the message rows inside it the to-do marker and a way to open a to-do, keeping the parts given further out. */
export function TodoMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  // The store's open is a lasting callback: picking it alone keeps this from drawing again at every change.
  const open = useTodoPick((store) => store.open);
  const value = useMemo(() => {
    if (!open) return outer;
    const parts: Pick<MessageParts, "todoMarker" | "openTodo"> = {
      todoMarker: (message) => <MessageTodoMarker message={message} />,
      openTodo: (id) => open(id),
    };
    return { ...outer, parts: { ...parts, ...outer.parts } };
  }, [outer, open]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
