import { useState } from "react";
import { errorText } from "../api/errors";
import { joinSentences } from "../lib/format";
import { copyText } from "../lib/shell";
import { SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Button, ConfirmButton, Spinner, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { formatShortDate, plural, serverHost, splitInvites } from "./adminRules";
import "./workspace-admin.css";

const COPY_FAILED = "Couldn't copy. Select it and copy it yourself.";

/** The invite code and link, and invites by e-mail. */
export function InvitationsSection({ go }: SectionProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const workspace = ws.state.workspace;
  const isOwner = ws.me.role === "owner";
  const code = workspace.inviteCode ?? "";
  const [emails, setEmails] = useState("");
  const [sending, setSending] = useState(false);
  const creator = workspace.inviteCreatedBy ? ws.member(workspace.inviteCreatedBy) : undefined;

  const copy = (text: string, done: string) => void copyText(text).then((ok) => (ok ? toast(done) : toast(COPY_FAILED, { tone: "danger" })));

  const send = async () => {
    const list = splitInvites(emails);
    if (list.length === 0 || sending) return;
    setSending(true);
    try {
      const answer = (await ws.api.sendInvites(list)) as { sent?: string[]; failed?: string[] };
      const sent = answer.sent ?? [];
      const failed = answer.failed ?? [];
      // One toast: a second would replace the first before it could be read.
      const said = joinSentences([sent.length > 0 ? `Invite sent to ${sent.join(", ")}` : "", failed.length > 0 ? `Couldn't email ${failed.join(", ")}. Share the code instead.` : ""]);
      if (said) toast(said, failed.length > 0 ? { tone: "danger" } : undefined);
      setEmails(failed.join(", "));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  return (
    <>
      <SectionHeader title="Invitations" sub={`Teammates create an account on ${serverHost(ws.account.server)}, then enter the code. The link does both in one go.`} />
      <div className="wa-code">
        <span className="wa-code__label">Invite code</span>
        <code className="wa-code__value">{code}</code>
        <div className="wa-code__actions">
          <Button size="sm" variant="secondary" icon="copy" onClick={() => copy(code, "Invite code copied")}>
            Copy
          </Button>
          <Button size="sm" variant="secondary" icon="link" onClick={() => copy(`${ws.account.server.replace(/\/$/, "")}/join/${encodeURIComponent(code)}`, "Invite link copied")}>
            Copy link
          </Button>
          {isOwner ? (
            <ConfirmButton
              icon="refresh-cw"
              confirmLabel="Replace it; the old code stops working"
              onConfirm={() =>
                void ws.api.newInviteCode().then(
                  () => toast("New invite code made"),
                  (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
                )
              }
            >
              New code
            </ConfirmButton>
          ) : null}
        </div>
        <p className="wa-code__made">
          Made {formatShortDate(workspace.inviteCreatedAt)}
          {creator ? ` by ${creator.displayName.split(/\s+/)[0]}` : ""} · used {plural(workspace.inviteUses ?? 0, "time", "times")}
        </p>
      </div>
      <SettingsGroup title="Email an invite">
        {ws.capabilities.mail ? (
          <form
            className="wa-invite"
            onSubmit={(event) => {
              event.preventDefault();
              void send();
            }}
          >
            <TextInput aria-label="Email addresses to invite" placeholder="Email addresses, separated by commas" value={emails} onChange={(e) => setEmails(e.target.value)} />
            <Button type="submit" icon="mail" disabled={sending || !emails.trim()}>
              {sending ? (
                <>
                  <Spinner /> Sending…
                </>
              ) : (
                "Send invite"
              )}
            </Button>
          </form>
        ) : isOwner ? (
          <SettingsRow icon="mail" title="Email is off" detail="Set up an SMTP server to send invites from here." onClick={() => go("email")} />
        ) : (
          <SettingsRow icon="mail" title="Email is off" detail="Share the code or the link instead." />
        )}
      </SettingsGroup>
    </>
  );
}
