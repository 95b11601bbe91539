/* A shared file's discussion, versions and public links, beside the viewer or in the detail pane. */
import { useEffect, useState } from "react";
import { Tabs } from "../ui";
import type { FileRecord } from "./filesApi";
import { Versions } from "./FileVersions";
import { Discussion } from "./FileDiscussion";
import { Links } from "./FileLinks";
import "./links.css";

export type FilePanelTab = "discussion" | "versions" | "links";

export interface FilePanelProps {
  file: FileRecord;
  roomId: string | null | undefined;
  tab?: FilePanelTab;
  inline?: boolean;
}

export function FilePanel({ file, roomId, tab = "discussion", inline }: FilePanelProps) {
  const [shown, setShown] = useState<FilePanelTab>(tab);
  useEffect(() => setShown(tab), [file.id, tab]);
  const version = file.version ?? 1;
  return (
    <section className={inline ? "qv-filepanel qv-filepanel--inline" : "qv-filepanel"} aria-label={`${file.name}: discussion, versions and links`}>
      <Tabs
        value={shown}
        onChange={(id) => setShown(id as FilePanelTab)}
        tabs={[
          { id: "discussion", label: <>Discussion{file.comments ? <span className="qv-filepanel__count"> {file.comments}</span> : null}</> },
          { id: "versions", label: <>Versions{version >= 2 ? <span className="qv-filepanel__count"> {version}</span> : null}</> },
          {
            id: "links",
            label: (
              <>
                Public links
                {file.publicLinks ? (
                  <span className="qv-filepanel__dot" title="Shared publicly" aria-label="Shared publicly">
                    {" "}
                    ●
                  </span>
                ) : null}
              </>
            ),
          },
        ]}
      />
      <div className="qv-filepanel__body" role="tabpanel">
        {shown === "discussion" ? <Discussion key={file.id} file={file} /> : shown === "versions" ? <Versions key={file.id} file={file} /> : <Links key={file.id} file={file} roomId={roomId} />}
      </div>
    </section>
  );
}
