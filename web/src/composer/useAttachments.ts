import { useCallback, useEffect, useRef, useState, type DragEvent, type RefObject } from "react";
import {
  chooseShared,
  chooseUploads,
  FILES_DROPPED_EVENT,
  MAX_FILES_PER_MESSAGE,
  onShareFiles,
  readFilesIntoMemory,
  takeSharedFiles,
  TOO_MANY_FILES_TEXT,
  unreadableFilesMessage,
  type AttachedNow,
  type FilesDroppedDetail,
  type SharedFile,
} from "./attachments";
import type { FilePicker } from "./services";

/** Files coming to the composer: chosen, picked from the server, shared by other views, dropped or pasted. */
export function useAttachments({
  canAttachNow,
  refusal,
  maxFileBytes,
  attachedRef,
  setAttached,
  setError,
  setWider,
  focusEditor,
  shareTarget,
  boxRef,
  filePicker,
  hidePopover,
}: {
  canAttachNow: boolean;
  refusal: string;
  maxFileBytes: number;
  attachedRef: RefObject<AttachedNow>;
  setAttached: (next: AttachedNow) => void;
  setError: (error: string | null) => void;
  setWider: (wider: string | null) => void;
  focusEditor: () => void;
  shareTarget?: string;
  boxRef: RefObject<HTMLDivElement | null>;
  filePicker?: FilePicker | null;
  hidePopover: () => void;
}) {
  const [drag, setDrag] = useState<"drop" | "nodrop" | null>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);

  const addUploads = useCallback(
    async (offered: readonly File[]) => {
      if (offered.length === 0) return;
      if (!canAttachNow) {
        setError(refusal);
        return;
      }
      const choice = chooseUploads(attachedRef.current, offered, maxFileBytes);
      const messages = [...choice.messages];
      if (choice.take.length > 0) {
        const { ok, failed } = await readFilesIntoMemory(choice.take);
        if (failed.length > 0) messages.push(unreadableFilesMessage(failed));
        const now = attachedRef.current;
        const room = Math.max(0, MAX_FILES_PER_MESSAGE - now.uploads.length - now.shared.length);
        setAttached({ uploads: [...now.uploads, ...ok.slice(0, room)], shared: now.shared });
      }
      setError(messages.length > 0 ? messages.join(" ") : null);
      focusEditor();
    },
    [canAttachNow, refusal, maxFileBytes, attachedRef, setAttached, setError, focusEditor],
  );

  const addShared = useCallback(
    (records: readonly SharedFile[]) => {
      if (records.length === 0) return;
      const { shared, message } = chooseShared(attachedRef.current, records);
      if (message) {
        setError(message);
        return;
      }
      setAttached({ uploads: attachedRef.current.uploads, shared });
      setWider(null);
      focusEditor();
    },
    [attachedRef, setAttached, setError, setWider, focusEditor],
  );

  // Files queued for this conversation by other views.
  const addSharedRef = useRef(addShared);
  addSharedRef.current = addShared;
  useEffect(() => {
    if (!shareTarget) return undefined;
    addSharedRef.current(takeSharedFiles(shareTarget));
    return onShareFiles((id) => {
      if (id === shareTarget) addSharedRef.current(takeSharedFiles(id));
    });
  }, [shareTarget]);

  // Files dropped anywhere on this composer's pane.
  const addUploadsRef = useRef(addUploads);
  addUploadsRef.current = addUploads;
  useEffect(() => {
    if (!canAttachNow) return undefined;
    const onDropped = (event: Event) => {
      const detail = (event as CustomEvent<FilesDroppedDetail>).detail;
      const box = boxRef.current;
      if (!detail || detail.taken || !box) return;
      let pane: HTMLElement | null = box.parentElement;
      while (pane && pane.getBoundingClientRect().height < window.innerHeight / 2) pane = pane.parentElement;
      if (!pane || !(detail.target instanceof Node) || !pane.contains(detail.target)) return;
      detail.taken = true;
      void addUploadsRef.current(detail.files);
    };
    window.addEventListener(FILES_DROPPED_EVENT, onDropped);
    return () => window.removeEventListener(FILES_DROPPED_EVENT, onDropped);
  }, [canAttachNow, boxRef]);

  const pickServerFiles = async () => {
    hidePopover();
    const picker = filePicker;
    if (!picker) return;
    if (!canAttachNow) {
      setError(refusal);
      return;
    }
    const room = MAX_FILES_PER_MESSAGE - attachedRef.current.uploads.length - attachedRef.current.shared.length;
    if (room <= 0) {
      setError(TOO_MANY_FILES_TEXT);
      return;
    }
    const picked = await picker.pick(room);
    if (!picked) return;
    addShared(picked.files);
    await addUploads(picked.uploads);
  };

  const openFileInput = () => {
    hidePopover();
    if (!canAttachNow) {
      setError(refusal);
      return;
    }
    fileInputRef.current?.click();
  };

  const onDragOver = (event: DragEvent) => {
    if (!Array.from(event.dataTransfer.types).includes("Files")) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = canAttachNow ? "copy" : "none";
    setDrag(canAttachNow ? "drop" : "nodrop");
  };
  const onDragLeave = (event: DragEvent) => {
    const next = event.relatedTarget;
    if (next instanceof Node && boxRef.current?.contains(next)) return;
    setDrag(null);
  };
  const onDrop = (event: DragEvent) => {
    const handled = event.defaultPrevented;
    setDrag(null);
    if (!Array.from(event.dataTransfer.types).includes("Files")) return;
    event.preventDefault();
    if (!handled) void addUploads(Array.from(event.dataTransfer.files));
  };

  return { fileInputRef, addUploads, addUploadsRef, pickServerFiles, openFileInput, drag, onDragOver, onDragLeave, onDrop };
}
