import { useState } from "react";
import { formatWhen } from "../lib/format";
import { Avatar, Button, Icon, Modal, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { errorText, useKnowledgeApi } from "./api";
import { approveBody, proposalAuthor } from "./factRules";
import { KnowledgePageEditor } from "./KnowledgePageEditor";
import { TextDiff } from "./TextDiff";
import type { KnowledgeProposal } from "./types";


function useAuthor(proposal: KnowledgeProposal) {
  const ws = useWorkspace();
  return proposalAuthor(proposal, (id) => ws.member(id));
}

export function ProposalCard({ proposal, onOpen, compact = false }: { proposal: KnowledgeProposal; onOpen: () => void; compact?: boolean }) {
  const ws = useWorkspace();
  const author = useAuthor(proposal);
  const title = proposal.current?.title ?? proposal.title;
  const forWhom = proposal.requestedBy && !proposal.sourceMessageId ? `For ${ws.displayName(proposal.requestedBy)} · ` : "";
  return (
    <button type="button" className={compact ? "qv-kbproposal qv-kbproposal--compact" : "qv-kbproposal"} onClick={onOpen}>
      <Avatar size={compact ? 22 : 28} name={author.name} kind={author.kind} handle={author.handle} memberId={author.id ?? undefined} />
      <span className="qv-kbproposal__body">
        <span className="qv-kbproposal__title">
          {author.name} {proposal.pageId ? "proposed an edit to" : "proposed a new page,"} <strong>{title}</strong>
        </span>
        {proposal.summary ? <span className="qv-kbproposal__summary">{proposal.summary}</span> : null}
        {!compact ? (
          <span className="qv-kbproposal__meta">
            {forWhom}
            {formatWhen(proposal.createdAt)}
            {proposal.stale ? " · the page changed since" : ""}
          </span>
        ) : null}
      </span>
      <span className="qv-kbproposal__go">
        {proposal.needsYou ? "Review" : "Open"}
        <Icon name="chevron-right" size={14} />
      </span>
    </button>
  );
}

export function ProposalDialog({ proposal, onClose, onDecided }: { proposal: KnowledgeProposal; onClose: () => void; onDecided: (pageId: string | null) => void }) {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const author = useAuthor(proposal);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState({ title: proposal.title, body: proposal.body });
  const [declining, setDeclining] = useState(false);
  const [reason, setReason] = useState("");
  const [sending, setSending] = useState(false);
  const currentTitle = proposal.current?.title ?? proposal.title;

  const approve = async () => {
    setSending(true);
    try {
      const answer = await api.approve(proposal.id, approveBody(editing, draft, proposal));
      toast(proposal.pageId ? "Approved: the page is updated." : "Approved: the page is made.");
      onDecided(answer.pageId ?? proposal.pageId);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };
  const reject = async () => {
    setSending(true);
    try {
      await api.reject(proposal.id, reason.trim());
      toast("Turned down. The page stays as it was.");
      onDecided(null);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };

  const footer = proposal.canDecide ? (
    declining ? (
      <>
        <Button variant="ghost" onClick={() => setDeclining(false)} disabled={sending}>
          Back
        </Button>
        <Button variant="danger" onClick={() => void reject()} disabled={sending}>
          Turn it down
        </Button>
      </>
    ) : (
      <>
        <Button variant="ghost" icon="x" onClick={() => setDeclining(true)} disabled={sending}>
          Turn down
        </Button>
        <span className="qv-kbspacer" />
        {!editing ? (
          <Button variant="secondary" icon="pencil" onClick={() => setEditing(true)}>
            Edit first
          </Button>
        ) : null}
        <Button icon="check" onClick={() => void approve()} disabled={sending || (editing && !draft.body.trim())}>
          {editing ? "Approve with my changes" : "Approve"}
        </Button>
      </>
    )
  ) : (
    <span className="qv-kbmuted">Only people who can edit this page decide.</span>
  );

  return (
    <Modal
      width={860}
      onClose={onClose}
      header={
        <span className="qv-kbdialog__title">
          <Icon name="file-diff" size={16} />
          {proposal.pageId ? `Edit to ${currentTitle}` : `New page: ${proposal.title}`}
        </span>
      }
      footer={footer}
    >
      <div className="qv-kbproposal-dialog">
        <p className="qv-kbproposal-dialog__who">
          <Avatar size={22} name={author.name} kind={author.kind} handle={author.handle} memberId={author.id ?? undefined} />
          <span>
            <strong>{author.name}</strong>
            {proposal.requestedBy && !proposal.sourceMessageId ? `, working for ${ws.displayName(proposal.requestedBy)},` : ""} proposed this {formatWhen(proposal.createdAt)}
            {proposal.summary ? <> “{proposal.summary}”</> : null}
          </span>
        </p>
        {proposal.stale && proposal.current ? (
          <p className="qv-kbnote qv-kbnote--gold">
            The page changed after the agent read it (now version {proposal.current.version}). Below is what approving would replace now; check nothing new is lost.
          </p>
        ) : null}
        {declining ? (
          <TextArea autoFocus rows={3} maxLength={2000} aria-label="Why not" placeholder="Why not (optional, for the record)" value={reason} onChange={(e) => setReason(e.target.value)} />
        ) : null}
        {editing ? (
          <>
            <label className="qv-kbfield">
              <span>Title</span>
              <TextInput maxLength={120} value={draft.title} onChange={(e) => setDraft((now) => ({ ...now, title: e.target.value }))} />
            </label>
            <KnowledgePageEditor initial={proposal.body} onChange={(body) => setDraft((now) => ({ ...now, body }))} />
          </>
        ) : (
          <>
            {proposal.current && proposal.current.title !== proposal.title ? (
              <p>
                Renames it from “{proposal.current.title}” to “{proposal.title}”.
              </p>
            ) : null}
            <TextDiff before={proposal.current?.body ?? ""} after={proposal.body} />
          </>
        )}
      </div>
    </Modal>
  );
}
