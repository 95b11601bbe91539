import { useState } from "react";
import { FlowFigure, SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Button, ConfirmButton, Select, Spinner, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import "./workspace-admin.css";
import {
  MAIL_PRESETS,
  OnOffBadge,
  OwnersOnlyNote,
  SecretField,
  ServicesLoadState,
  mailBody,
  mailDraft,
  mailValid,
  portDigits,
  portError,
  type MailPreset,
} from "./services";
import { ServiceForm, useServiceDraft, useServiceEditing, type ServiceFormProps } from "./serviceForm";

const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

function MailForm({ settings, onSaved, onCancel }: ServiceFormProps) {
  const ws = useWorkspace();
  const saved = settings.mail;
  const passwordSaved = Boolean(saved?.passwordSet);
  const form = useServiceDraft({
    settings,
    onSaved,
    start: (answer) => mailDraft(answer.mail),
    isValid: (draft) => mailValid(draft, passwordSaved),
    save: (draft) => ws.api.saveMail(mailBody(draft)),
    done: "Email is set up. Send yourself a test.",
  });
  const { draft, set, locked } = form;
  const badPort = portError(draft.port);

  const pick = (preset: MailPreset) => {
    set({ host: preset.host, port: String(preset.port), secure: preset.secure, ...(preset.user ? { user: preset.user } : {}) });
    form.setNote(`${preset.label}: ${preset.note}`);
  };

  return (
    <ServiceForm form={form} presets={MAIL_PRESETS} onPreset={pick} onCancel={onCancel} submitLabel={form.saving ? "Saving…" : saved ? "Save changes" : "Save"}>
      <div className="wa-form__smtp">
        <label className="qv-field">
          <span className="qv-field__label">SMTP server</span>
          <TextInput mono autoCapitalize="off" spellCheck={false} disabled={locked} placeholder="smtp.example.com" value={draft.host} onChange={(e) => set({ host: e.target.value })} />
        </label>
        <label className="qv-field">
          <span className="qv-field__label">Port</span>
          <TextInput inputMode="numeric" disabled={locked} invalid={Boolean(badPort)} value={draft.port} onChange={(e) => set({ port: portDigits(e.target.value) })} />
          {badPort ? <span className="qv-field__error">{badPort}</span> : null}
        </label>
        <label className="qv-field">
          <span className="qv-field__label">Security</span>
          <Select
            aria-label="Security"
            disabled={locked}
            value={draft.secure ? "tls" : "starttls"}
            options={[
              { value: "starttls", label: "STARTTLS" },
              { value: "tls", label: "TLS" },
            ]}
            onChange={(event) => set({ secure: event.target.value === "tls" })}
          />
        </label>
      </div>
      <div className="wa-form__cols">
        <label className="qv-field">
          <span className="qv-field__label">Username</span>
          <TextInput autoComplete="off" disabled={locked} value={draft.user} onChange={(e) => set({ user: e.target.value })} />
        </label>
        <SecretField label="Password" saved={passwordSaved} value={draft.password} onChange={(password) => set({ password })} disabled={locked} />
      </div>
      <label className="qv-field">
        <span className="qv-field__label">From</span>
        <TextInput disabled={locked} placeholder="Harbor Lab <team@example.com>" value={draft.from} onChange={(e) => set({ from: e.target.value })} />
        <span className="qv-field__hint">Who invites come from. Your provider must allow this address.</span>
      </label>
    </ServiceForm>
  );
}

export function EmailSection({ services }: Pick<SectionProps, "services">) {
  const ws = useWorkspace();
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const mailOn = Boolean(ws.capabilities.mail);
  const own = services.settings?.mail ?? null;
  const editing = useServiceEditing(services, { own: Boolean(own), on: mailOn, remove: () => ws.api.removeMail(), removed: "Workspace email settings removed" });
  const loaded = Boolean(services.settings);
  const sub =
    mailOn && loaded && !own
      ? "Invites go out with the server's email settings. Add your own SMTP server to send from your domain."
      : mailOn
        ? "Invites can be emailed from Invitations."
        : "An SMTP server, so invites can be emailed. Without one, share the invite code yourself.";
  const email = ws.user.email;

  const sendTest = async () => {
    setSending(true);
    try {
      await ws.api.testMail(email);
      toast(`Test email sent to ${email}`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="wa">
      <SectionHeader title="Email" badge={<OnOffBadge on={mailOn} />} sub={sub} />
      <FlowFigure
        label="How invites are emailed"
        state={mailOn ? "on" : "off"}
        nodes={[
          { icon: "user-plus", label: "An invite", detail: "Sent from Invitations" },
          { icon: "server", label: "SMTP server", detail: own ? <code>{own.host}</code> : mailOn ? "The server's own" : "Yours: Gmail, Resend…" },
          { icon: "mail", label: "Their inbox", detail: own ? own.from : "With the invite link" },
        ]}
        caption={own ? `Invites go out from ${own.from}.` : mailOn ? "Invites go out with the server's email settings." : "No SMTP server, so share the invite code yourself."}
      />
      <ServicesLoadState services={services} />
      {editing.showForm ? (
        <MailForm key={own ? "own" : "new"} {...editing.formProps()} />
      ) : (
        <>
          {own ? (
            <SettingsGroup title="SMTP server">
              <SettingsRow title="Server" trailing={<code>{`${own.host}:${own.port}`}</code>} />
              <SettingsRow title="Security" trailing={own.secure ? "TLS" : "STARTTLS"} />
              <SettingsRow title="Username" trailing={own.user || "None: sends without signing in"} />
              <SettingsRow title="From" trailing={own.from} />
            </SettingsGroup>
          ) : null}
          {services.isOwner && loaded ? (
            <div className="wa-actions">
              {mailOn ? (
                <Button variant="secondary" icon={sending ? undefined : "mail"} disabled={sending} onClick={() => void sendTest()}>
                  {sending ? (
                    <>
                      <Spinner /> Sending…
                    </>
                  ) : (
                    "Send me a test"
                  )}
                </Button>
              ) : null}
              <Button variant="secondary" icon={own ? "pencil" : "plus"} onClick={editing.edit}>
                {own ? "Edit" : "Use your own SMTP"}
              </Button>
              {own ? (
                <ConfirmButton icon="trash-2" confirmLabel="Remove the workspace's email settings" onConfirm={() => void editing.turnOff()}>
                  Turn off
                </ConfirmButton>
              ) : null}
            </div>
          ) : null}
        </>
      )}
      {services.isOwner ? null : <OwnersOnlyNote />}
    </div>
  );
}
