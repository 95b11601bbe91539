import { useEffect, useMemo, useState, type ReactNode } from "react";
import type { Message } from "../../api/types";
import { errorText } from "../../api/errors";
import { openSettings } from "../../workspace/navigation";
import { formatDayTime } from "../../composer/shared";
import { crossPostStatusText, useCrossPostApi, type CrossPost } from "../../conversations/crossPosts";
import { fileKind, FILE_KINDS } from "../../files/kinds";
import { linkExpiryText, type PublicLink } from "../../files/linkWords";
import { useFileSharingApi } from "../../files/publicLinks";
import type { FileRecord } from "../../files/filesApi";
import { filesApi } from "../../files/filesApi";
import { firstName, formatBytes, formatWhen } from "../../lib/format";
import { copyText, jumpToMessage } from "../../lib/shell";
import { Button, Icon, Select, Spinner, TextArea, useToast, type IconName } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { agentToolsApi } from "../thinClients";
import { roomAgentsApi } from "../roomAgentsApi";
import {
  allowableRule,
  CAPABILITY_KINDS,
  FOLLOWUP_ICONS,
  followupText,
  GRANT_PERIODS,
  needsAskMode,
  publicLinkFileLine,
  publicLinkStateText,
  wantedSetting,
  type CapabilityKind,
  type CapabilityRequest,
  type FollowupNotice,
  type PublicLinkRequest,
} from "./requestWords";
import "./runs.css";

/*
 * The cards agents post in conversations when they need something: a capability, a check-back,
 * a public link, a post elsewhere. Each reads the request's current state and offers what the
 * viewer may decide.
 */

function system(message: Message): Record<string, unknown> {
  return (message.system ?? {}) as Record<string, unknown>;
}

function PlainLine({ message }: { message: Message }) {
  if (!message.body?.trim()) return null;
  return (
    <div className="rm-event" role="note">
      <Icon name="info" size={14} />
      <span className="rm-event__text">{message.body}</span>
    </div>
  );
}

// ---------------------------------------------------------------------------------------
// Capability requests

export function CapabilityRequestCard({ message }: { message: Message }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useMemo(() => agentToolsApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
  const requestId = typeof system(message).requestId === "string" ? (system(message).requestId as string) : null;
  const status = system(message).status;
  const [request, setRequest] = useState<CapabilityRequest | null>(null);
  const [sending, setSending] = useState(false);
  const [granting, setGranting] = useState<string | null>(null);
  const [period, setPeriod] = useState("");

  useEffect(() => {
    if (!requestId) return;
    let live = true;
    api.capabilityRequest(requestId).then(
      (answer: CapabilityRequest) => live && setRequest(answer),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [api, requestId, status]);

  if (!request) return <PlainLine message={message} />;

  const agentMember = ws.member(request.agentId);
  const agent = agentMember?.displayName || "The agent";
  const kind = CAPABILITY_KINDS[request.kind as CapabilityKind] ?? CAPABILITY_KINDS.permission;
  const open = request.status === "open";
  const askMode = agentMember?.agent?.permissionMode === "ask";
  const fullAccess = agentMember?.agent?.accessLevel === "full";
  const denials = request.kind === "denials" ? request.denials : [];
  const anyAllowable = denials.some((d) => allowableRule(d.rule));
  const someNeedAsk = denials.some((d) => needsAskMode(d.tool, d.summary));
  const conversation = request.roomId ? ws.state.conversations.get(request.roomId) : undefined;

  const decide = async (body: Record<string, unknown>, done?: string) => {
    setSending(true);
    try {
      setRequest((await api.decide(request.id, body)) as CapabilityRequest);
      if (done) toast(done);
      setGranting(null);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };
  const trying = `${agent} is trying again`;
  const agentPage = (tab: string) => openSettings({ tab: "agents", agentId: request.agentId, agentTab: tab });

  let actions: ReactNode = null;
  if (request.canDecide && granting === null) {
    const buttons: ReactNode[] = [];
    if (open && request.kind === "install") {
      buttons.push(
        <Button key="copy" size="sm" variant="secondary" disabled={sending} onClick={() => void copyText(request.installCommand ?? "").then((ok) => toast(ok ? "Copied. Run it in a terminal on its computer." : "Couldn't copy it."))}>
          Copy command
        </Button>,
        <Button key="installed" size="sm" disabled={sending} onClick={() => void decide({ action: "installed" }, trying)}>
          Installed — try again
        </Button>,
      );
    }
    if (open && (request.kind === "permission" || request.kind === "denials")) {
      if (request.kind === "permission" || anyAllowable)
        buttons.push(
          <Button key="allow" size="sm" disabled={sending} onClick={() => void decide({ action: "allow" })}>
            Allow always
          </Button>,
        );
      if (request.kind === "denials" && !askMode && !fullAccess)
        buttons.push(
          <Button key="ask" size="sm" variant="secondary" disabled={sending} onClick={() => void decide({ action: "ask_mode" })}>
            Switch to “Ask me”
          </Button>,
        );
      buttons.push(
        <Button key="settings" size="sm" variant="ghost" onClick={() => agentPage(request.kind === "denials" ? "abilities" : request.tool ? "tools" : "abilities")}>
          Open agent settings
        </Button>,
      );
    }
    if (open && request.kind === "connection") {
      buttons.push(
        <Button key="grant" size="sm" disabled={sending} onClick={() => void decide({ action: "grant" })}>
          Grant
        </Button>,
      );
      if (conversation?.kind === "room")
        buttons.push(
          <Button key="room" size="sm" variant="secondary" disabled={sending} onClick={() => void decide({ action: "grant", rooms: [conversation.id] })}>
            Only in #{conversation.name}
          </Button>,
        );
      buttons.push(
        <Button key="connections" size="sm" variant="ghost" onClick={() => openSettings({ tab: "workspace", workspaceSection: "connections" })}>
          Open Connections
        </Button>,
      );
    }
    if (open && request.kind === "access")
      buttons.push(
        <Button key="grant" size="sm" disabled={sending} onClick={() => setGranting(request.what)}>
          Grant it
        </Button>,
      );
    if (open)
      buttons.push(
        <Button key="dismiss" size="sm" variant="ghost" disabled={sending} onClick={() => void decide({ action: "dismiss" })}>
          Dismiss
        </Button>,
      );
    if (request.status === "allowed" || request.status === "granted")
      buttons.push(
        <Button key="retry" size="sm" disabled={sending} onClick={() => void decide({ action: "retry" }, trying)}>
          Try again
        </Button>,
      );
    if (buttons.length) actions = <div className="qv-askcard__actions">{buttons}</div>;
  }

  const owner = agentMember?.agent?.ownerMemberId;
  const waiting = open && !request.canDecide ? (request.kind === "connection" ? "Waiting for a workspace owner" : `Waiting for ${firstName(ws.displayName(owner))}`) : null;

  return (
    <div className={`qv-askcard${open ? "" : " qv-askcard--done"}`} role="group" aria-label={`${agent} ${kind.phrase}`}>
      <div className="qv-askcard__head">
        <Icon name={kind.icon} size={15} />
        <span className="qv-askcard__title">
          {agent} {kind.phrase}
        </span>
        <span className="qv-askcard__time">{formatWhen(request.createdAt)}</span>
      </div>
      {request.kind !== "denials" && request.kind !== "connection" && request.what ? <p className="qv-askcard__what">{request.what}</p> : null}
      {request.kind === "connection" ? (
        <p className="qv-askcard__what">
          <code>{request.connection?.name || request.what}</code>
          {request.connection?.description ? ` · ${request.connection.description}` : ""}
        </p>
      ) : null}
      {request.why ? <p className="qv-askcard__why">{request.why}</p> : null}
      {request.kind === "install" && request.installCommand ? (
        // The agent wrote this command: shown whole, as plain text, never as a link.
        <pre className="qv-askcard__command">
          <code>{request.installCommand}</code>
        </pre>
      ) : null}
      {request.kind === "permission" && wantedSetting(request) ? (
        <p className="qv-askcard__what">
          <code>{wantedSetting(request)}</code>
        </p>
      ) : null}
      {denials.length ? (
        <ul className="qv-askcard__denials">
          {denials.map((d, i) => {
            const rule = allowableRule(d.rule);
            return (
              <li key={i}>
                <span className="qv-askcard__tool">{d.tool}</span> <code>{d.summary}</code>
                {rule ? (
                  <>
                    {" "}
                    <span className="qv-askcard__rule">
                      <code>{rule}</code>
                    </span>
                  </>
                ) : null}
              </li>
            );
          })}
        </ul>
      ) : null}
      {someNeedAsk ? (
        <p className="qv-askcard__hint">
          Shell loops and multi-step scripts can’t be allowed by a rule.{" "}
          {askMode ? `${agent} asks you each time it needs one.` : `Switch to “Ask me” to approve them when they come up, or ${agent} can search with its Grep and Glob tools instead.`}
        </p>
      ) : null}
      {!open && request.decision ? (
        <p className="qv-askcard__decision">
          <Icon name={request.status === "dismissed" ? "x" : "check"} size={13} />
          {request.decision}
          {request.decidedBy ? ` · ${ws.displayName(request.decidedBy)}` : ""}
          {request.decidedAt ? `, ${formatWhen(request.decidedAt)}` : ""}
        </p>
      ) : null}
      {granting !== null ? (
        <div className="qv-askcard__grant">
          <TextArea aria-label="The permission" rows={2} maxLength={500} value={granting} onChange={(e) => setGranting(e.target.value)} />
          <p className="qv-askcard__hint">This tells {agent} what it may do. To let it run a command, also allow the command in its settings.</p>
          <Select aria-label="How long" value={period} options={GRANT_PERIODS.map(([value, label]) => ({ value, label }))} onChange={(e) => setPeriod(e.target.value)} />
          <div className="qv-askcard__actions">
            <Button size="sm" variant="ghost" onClick={() => setGranting(null)}>
              Cancel
            </Button>
            <Button
              size="sm"
              disabled={sending || !granting.trim()}
              onClick={() => void decide({ action: "grant", text: granting.trim(), expiresAt: period ? new Date(Date.now() + Number(period) * 86_400_000).toISOString() : null })}
            >
              Save permission
            </Button>
          </div>
        </div>
      ) : null}
      {actions}
      {waiting ? <p className="qv-askcard__waiting">{waiting}</p> : null}
    </div>
  );
}

// ---------------------------------------------------------------------------------------
// Check-backs

export function FollowupCard({ message }: { message: Message }) {
  const ws = useWorkspace();
  const toast = useToast();
  const f = system(message).followup as FollowupNotice | undefined;
  const [sending, setSending] = useState(false);
  if (!f) return <PlainLine message={message} />;
  const agentMember = ws.member(f.agentId);
  const agent = agentMember && !agentMember.hidden && !agentMember.removedAt ? agentMember.displayName : "An agent";
  const time = <span className="qv-followup__time">{formatDayTime(f.dueAt)}</span>;
  const words = followupText(f, agent, "\u0000", ws.me.id, (id) => firstName(ws.displayName(id))).split("\u0000");
  const mayCancel = f.status === "pending" && (f.askedBy === ws.me.id || ws.canManageAgent(agentMember));
  const cancel = async () => {
    setSending(true);
    try {
      await roomAgentsApi(ws.account.server, ws.account.token, ws.state.workspace.id || null).cancelFollowup(f.id);
      toast("Check-back cancelled");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };
  const below = f.status === "failed" && f.reason ? f.reason : f.note;
  return (
    <div className={`qv-followup gl-followup--${f.status}`} role="note">
      <div className="qv-followup__line">
        {f.status === "running" ? <Spinner size={13} /> : <Icon name={FOLLOWUP_ICONS[f.status] ?? "circle-alert"} size={14} />}
        <span className="qv-followup__text">
          {words[0]}
          {words.length > 1 ? (
            <>
              {time}
              {words[1]}
            </>
          ) : null}
        </span>
        {mayCancel ? (
          <Button size="sm" variant="ghost" disabled={sending} onClick={() => void cancel()}>
            Cancel
          </Button>
        ) : null}
      </div>
      {below ? <p className="qv-followup__note">{below}</p> : null}
    </div>
  );
}

// ---------------------------------------------------------------------------------------
// Public links

export function PublicLinkRequestCard({ message }: { message: Message }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useFileSharingApi();
  const linkId = typeof system(message).linkId === "string" ? (system(message).linkId as string) : null;
  const linkStatus = system(message).linkStatus;
  const [link, setLink] = useState<PublicLinkRequest | null>(null);
  const [sending, setSending] = useState(false);
  const [review, setReview] = useState<{ file: FileRecord; Dialog: typeof import("../../files/ShareFileDialog").ShareFileDialog } | null>(null);

  useEffect(() => {
    if (!linkId) return;
    let live = true;
    api.link(linkId).then(
      (answer) => live && setLink(answer as PublicLinkRequest),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [api, linkId, linkStatus]);

  if (!link) return <PlainLine message={message} />;
  const agent = ws.displayName(link.requestedByAgent) || "An agent";
  const named = link.requestedByAgent && ws.member(link.requestedByAgent) ? agent : "An agent";
  const who = (id: string | null | undefined) => (!id ? "someone" : id === ws.me.id ? "you" : firstName(ws.displayName(id)));
  const pending = link.status === "pending";
  const kindIcon: IconName = FILE_KINDS[fileKind({ name: link.name ?? "", contentType: link.contentType ?? null })].icon;
  const state = publicLinkStateText(link, who, (at) => linkExpiryText(at));

  const decline = async () => {
    setSending(true);
    try {
      setLink((await api.decline(link.id)) as PublicLinkRequest);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };
  const openReview = async () => {
    if (!link.fileId) return;
    setSending(true);
    try {
      const [{ file }, panel] = await Promise.all([
        filesApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.state.workspace.id }).info(link.fileId),
        import("../../files/ShareFileDialog"),
      ]);
      setReview({ file, Dialog: panel.ShareFileDialog });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  return (
    <div className={`qv-askcard${pending ? "" : " qv-askcard--done"}`} role="group" aria-label={`${named} asks to share a file publicly`}>
      <div className="qv-askcard__head">
        <Icon name="globe" size={15} />
        <span className="qv-askcard__title">{named} asks to share a file publicly</span>
        <span className="qv-askcard__time">{formatWhen(link.createdAt ?? message.createdAt)}</span>
      </div>
      <div className="qv-askcard__file">
        <Icon name={kindIcon} size={16} />
        <span className="qv-askcard__filename">{link.name ?? "A file"}</span>
        <span className="qv-askcard__meta">{publicLinkFileLine(link, formatBytes)}</span>
      </div>
      {link.requestReason ? <p className="qv-askcard__why">“{link.requestReason}”</p> : null}
      {pending && link.canDecide ? (
        <div className="qv-askcard__actions">
          <Button size="sm" disabled={sending || !link.fileId} onClick={() => void openReview()}>
            Review and approve
          </Button>
          <Button size="sm" variant="ghost" disabled={sending} onClick={() => void decline()}>
            Decline
          </Button>
        </div>
      ) : null}
      {pending && !link.canDecide ? <p className="qv-askcard__waiting"> Waiting for the person who shared the file to approve. Nothing is public yet.</p> : null}
      {state ? <p className="qv-askcard__decision">{state}</p> : null}
      {link.status === "active" && link.url ? (
        <div className="qv-askcard__link">
          <code>{link.url}</code>
          <Button size="sm" variant="secondary" onClick={() => void copyText(link.url!).then((ok) => toast(ok ? "Link copied" : "Couldn't copy the link"))}>
            Copy
          </Button>
        </div>
      ) : null}
      {review ? (
        <review.Dialog
          file={review.file}
          roomId={message.roomId}
          version={link.version ?? 1}
          request={link as unknown as PublicLink}
          onClose={() => setReview(null)}
          onMade={(made) => {
            setLink(made as unknown as PublicLinkRequest);
            setReview(null);
          }}
        />
      ) : null}
    </div>
  );
}

// ---------------------------------------------------------------------------------------
// Posts in other conversations

const CROSS_POST_ICONS: Readonly<Record<string, IconName>> = { file: "file-text", forward: "forward", message: "send-horizontal" };

export function CrossPostCard({ message }: { message: Message }) {
  const ws = useWorkspace();
  const toast = useToast();
  const { confirm } = useCrossPostApi();
  const [answer, setAnswer] = useState<CrossPost | null>(null);
  const [sending, setSending] = useState(false);
  const given = system(message).crossPost as CrossPost | undefined;
  if (!given) return <PlainLine message={message} />;
  // Our own answer shows until the server's update of the message arrives.
  const crossPost = answer && answer.id === given.id && given.status === "pending_confirm" ? answer : given;
  const agent = ws.member(crossPost.agentId)?.displayName || "The agent";

  if (crossPost.status === "pending_confirm" && crossPost.requesterId === ws.me.id) {
    const send = async (post: boolean) => {
      setSending(true);
      try {
        const result = await confirm(crossPost.id, post);
        setAnswer({ ...crossPost, ...result });
        toast(post ? `Posted in ${result.targetLabel}` : "Not posted");
      } catch (failure) {
        toast(errorText(failure), { tone: "danger" });
      } finally {
        setSending(false);
      }
    };
    return (
      <div className="qv-askcard" role="group" aria-label={`Post ${crossPost.what} in ${crossPost.targetLabel} as ${agent}?`}>
        <div className="qv-askcard__head">
          <Icon name={CROSS_POST_ICONS[crossPost.kind ?? "message"] ?? "send-horizontal"} size={15} />
          <span className="qv-askcard__title">
            Post {crossPost.what} in {crossPost.targetLabel} as {agent}?
          </span>
          <span className="qv-askcard__time">{formatWhen(message.createdAt)}</span>
        </div>
        {typeof crossPost.preview === "string" && crossPost.preview ? <blockquote className="qv-askcard__preview">{crossPost.preview}</blockquote> : null}
        {crossPost.audience || crossPost.bringIn ? (
          <p className="qv-askcard__hint">
            {typeof crossPost.audience === "string" ? crossPost.audience : ""}
            {crossPost.bringIn ? ` Posting brings ${agent} in, seeing messages from now on.` : ""}
          </p>
        ) : null}
        <div className="qv-askcard__actions">
          <Button size="sm" variant="ghost" disabled={sending} onClick={() => void send(false)}>
            Cancel
          </Button>
          <Button size="sm" disabled={sending} onClick={() => void send(true)}>
            Post
          </Button>
        </div>
      </div>
    );
  }

  const pending = crossPost.status === "pending_confirm";
  const posted = crossPost.status === "posted";
  return (
    <div className="rm-event qv-crosspost" role="note">
      <Icon name={pending ? "clock" : posted ? "check" : "circle-slash"} size={14} />
      <span className="rm-event__text">
        {pending ? `Waiting for ${ws.displayName(crossPost.requesterId)} to post ${crossPost.what} in ${crossPost.targetLabel}` : crossPostStatusText(crossPost)}
      </span>
      {posted && crossPost.postedMessageId && crossPost.targetRoomId ? (
        <Button size="sm" variant="ghost" onClick={() => jumpToMessage({ roomId: crossPost.targetRoomId!, messageId: crossPost.postedMessageId!, parentId: crossPost.postedParentId ?? null })}>
          View
        </Button>
      ) : null}
    </div>
  );
}

/** The card of a request system message. */
export function RequestCard({ message }: { message: Message }) {
  switch (message.system?.event) {
    case "capability_request":
      return <CapabilityRequestCard message={message} />;
    case "followup":
      return <FollowupCard message={message} />;
    case "public_link_request":
      return <PublicLinkRequestCard message={message} />;
    case "cross_post":
      return <CrossPostCard message={message} />;
    default:
      return <PlainLine message={message} />;
  }
}
