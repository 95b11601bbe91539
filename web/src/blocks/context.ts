import { createContext, useContext } from "react";
import type { Message } from "../api/types";
import type { BlockElementSpec, Entries, Entry, Json } from "./model";

export interface BlockContextValue {
  message: Message;
  state: Record<string, Json>;
  values: Entries;
  setValues: (next: Entries) => void;
  /** "<block id>/<action_id>" while an action runs, "submit/<id>" while a submission runs. */
  busy: string | null;
  act: (blockId: string, element: BlockElementSpec, extra?: Entry) => void;
  change: (blockId: string, body: Json) => void;
  submit: (target: { blockId: string } | { callbackId: string }, values: Record<string, unknown>) => Promise<boolean>;
  errors: Record<string, string>;
  meId: string;
  meRole?: string;
}

export const BlockContext = createContext<BlockContextValue | null>(null);

export function useBlockContext(): BlockContextValue {
  const value = useContext(BlockContext);
  if (!value) throw new Error("useBlockContext outside MessageBlocks");
  return value;
}

/** A context whose state and entries are empty and whose operations do nothing. */
export function readOnlyContext(message: Message, meId: string, meRole?: string): BlockContextValue {
  return {
    message,
    state: Object.create(null) as Record<string, Json>,
    values: {},
    setValues: () => undefined,
    busy: null,
    act: () => undefined,
    change: () => undefined,
    submit: async () => false,
    errors: {},
    meId,
    meRole,
  };
}
