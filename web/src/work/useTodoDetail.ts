import { useEffect, useRef, useState } from "react";
import { errorText } from "../api/errors";
import { useToast } from "../ui";
import type { ApplyAction } from "./agentWork";
import { useTodos } from "./store";
import type { TodoDetail } from "./types";

/**
 * The full record behind a to-do or task pane: loaded when the pane opens and again whenever
 * `freshness` (what the list knows of the record) or `reloads` changes. An answer for a record the
 * pane no longer shows is dropped. `apply` runs a change whose answer is the new full record. A
 * `freshness` of null means the record was deleted: nothing is asked for it, and it is gone.
 */
export function useTodoDetail(id: string, freshness: string | null, reloads = 0) {
  const store = useTodos();
  const toast = useToast();
  const [detail, setDetail] = useState<TodoDetail | null>(null);
  const [gone, setGone] = useState(false);
  const current = useRef(id);
  current.current = id;

  useEffect(() => {
    if (freshness === null) return;
    let live = true;
    store.api.detail(id).then(
      (answer) => {
        if (!live || current.current !== id) return;
        setDetail(answer);
        setGone(false);
        store.upsert(answer.todo);
      },
      () => {
        if (live && current.current === id) setGone(true);
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the store is new at every change; what it lends here is not
  }, [id, freshness, store.api, reloads]);

  const apply: ApplyAction = async (call, success) => {
    try {
      const answer = await call();
      if (current.current === id) setDetail(answer);
      store.upsert(answer.todo);
      for (const sub of answer.subtasks ?? []) store.upsert(sub);
      if (success) toast(success);
      return true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    }
  };

  /** Whether the pane still shows `shown`: answers that arrive later for another record are dropped. */
  const showing = (shown: string) => current.current === shown;

  return { detail: freshness === null ? null : detail, setDetail, gone: gone || freshness === null, apply, showing };
}
