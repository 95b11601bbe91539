import type { Store } from "../store.ts";

/* Permissions an owner grants an agent in words: kept per store, made here or from a request card. */

export interface GrantRecord {
  id: string;
  agentId: string;
  text: string;
  expiresAt: string | null;
  createdBy: string;
}

const grantState = new WeakMap<Store, GrantRecord[]>();

export function grantsOf(store: Store): GrantRecord[] {
  let list = grantState.get(store);
  if (!list) grantState.set(store, (list = []));
  return list;
}

/** Records a permission in words, as the owner's own (also from a request card's grant). */
export function addWordGrant(store: Store, agentId: string, text: string, expiresAt: string | null, createdBy: string): GrantRecord {
  const record: GrantRecord = { id: store.newId("grant"), agentId, text, expiresAt, createdBy };
  grantsOf(store).push(record);
  return record;
}
