import { createContext, useContext, useMemo, type ReactNode } from "react";

export interface DocumentPair {
  doc: Document;
  win: Window;
}

/** The document and window a component renders into (a child window's, inside the huddle window). */
export const DocumentContext = createContext<DocumentPair | null>(null);

export function DocumentProvider({ doc, children }: { doc: Document; children: ReactNode }) {
  const value = useMemo(() => ({ doc, win: doc.defaultView ?? window }), [doc]);
  return <DocumentContext.Provider value={value}>{children}</DocumentContext.Provider>;
}

export function useDocument(): DocumentPair {
  return useContext(DocumentContext) ?? { doc: document, win: window };
}
