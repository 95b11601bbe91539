import { useId, useState } from "react";
import { copyText } from "../lib/shell";
import { Button, CodeBlock, Icon, Tabs, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import checkSource from "./relayCheck.mjs?raw";
import { RELAY_TOKEN_PREFIX, type IssuedSecret } from "./relays";

/* The guide for relay authors, and the pane that shows a new token, webhook URL or signing secret once. */

const PLACEHOLDER_SERVER = "https://quorvane.example.com";

/** The server address the examples use: the account's, without a trailing "/". */
function exampleServer(server: string | null | undefined): string {
  const trimmed = (server ?? "").trim().replace(/\/+$/, "");
  return trimmed || PLACEHOLDER_SERVER;
}

const DELIVERY_EXAMPLE = [
  "{",
  '  "type": "reply",',
  '  "room": { "id": "r_7Kq2xW", "name": "builds", "kind": "room" },',
  '  "thread": {',
  '    "id": "m_81ZpQe",',
  '    "root": { "id": "m_81ZpQe", "text": "Deploy v1.2.0 to production?" }',
  "  },",
  '  "message": {',
  '    "id": "m_90FaLk",',
  '    "threadId": "m_81ZpQe",',
  '    "text": "Yes, go ahead",',
  '    "author": { "name": "Maya Chen", "handle": "maya" }',
  "  }",
  "}",
];

function answerExample(server: string): string[] {
  return [
    `curl -X POST ${server}/api/relay/messages \\`,
    `  -H "Authorization: Bearer [[${RELAY_TOKEN_PREFIX}…]]" \\`,
    '  -H "Content-Type: application/json" \\',
    `  -d '{"room": "<room.id>", "threadId": "<thread.id>", "text": "Deploying v1.2.0 now"}'`,
  ];
}

function tokenExample(server: string, token: string, room: string): string[] {
  return [
    `curl -X POST ${server}/api/relay/messages \\`,
    `  -H "Authorization: Bearer [[${token}]]" \\`,
    '  -H "Content-Type: application/json" \\',
    `  -d '{"room": "#${room}", "text": "Deploy finished", "card": {"title": "v1.2.0 is live", "tone": "success"}}'`,
  ];
}

function webhookExample(url: string, relayName: string): string[] {
  return [`curl -X POST [[${url}]] \\`, '  -H "Content-Type: application/json" \\', `  -d '${JSON.stringify({ text: `Hello from ${relayName}` })}'`];
}

function signingExample(secret: string): string[] {
  return [
    "# Check X-Quorvane-Signature on every request to your webhook URL:",
    '# v1=HMAC-SHA256(secret, X-Quorvane-Timestamp + "." + body), in hex',
    `SIGNING_SECRET=[[${secret}]]`,
  ];
}

const CHECK_LINES = checkSource.replace(/\n+$/, "").split("\n");

const GUIDE_TABS = [
  { id: "gets", label: "What your webhook gets" },
  { id: "answer", label: "Answer it" },
  { id: "check", label: "Check the signature" },
];

export function RelayGuide({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  const ws = useWorkspace();
  const [tab, setTab] = useState("gets");
  const lineId = useId();
  const server = exampleServer(ws.account.server);
  return (
    <section className={open ? "qv-bt-guide qv-bt-guide--open" : "qv-bt-guide"}>
      <button type="button" className="qv-bt-guide__toggle" aria-expanded={open} aria-label="How relays work" aria-describedby={lineId} onClick={onToggle}>
        <Icon name="lightbulb" size={16} />
        <span className="qv-bt-guide__title">
          <strong>How relays work</strong>
          <span id={lineId}>One webhook to hear messages, a token to answer: build your own automations.</span>
        </span>
        <Icon name={open ? "chevron-down" : "chevron-right"} size={16} />
      </button>
      {open ? (
        <div className="qv-bt-guide__body">
          <ol className="qv-bt-guide__steps">
            <li>
              <strong>Someone talks to it</strong>
              <span>
                They message it directly, <code>@mention</code> it in a room, or reply in its thread.
              </span>
            </li>
            <li>
              <strong>Your webhook hears it</strong>
              <span>
                Quorvane POSTs the message to its one <strong>webhook URL</strong>, signed, saying which room and thread it came from.
              </span>
            </li>
            <li>
              <strong>Your code answers</strong>
              <span>Post back with the relay API and its token: in the room, the thread or the direct message it came from.</span>
            </li>
          </ol>
          <Tabs tabs={GUIDE_TABS} value={tab} onChange={setTab} />
          <div role="tabpanel" className="qv-bt-guide__example">
            {tab === "gets" ? <CodeBlock file label="POST to your webhook URL" lines={DELIVERY_EXAMPLE} /> : null}
            {tab === "answer" ? <CodeBlock label="Answer in the same room and thread" lines={answerExample(server)} /> : null}
            {tab === "check" ? <CodeBlock file label="Node: was it Quorvane?" lines={CHECK_LINES} /> : null}
          </div>
          <p className="qv-bt-guide__foot">
            A relay never thinks for itself, and its own messages never start an agent or reach another relay, so nothing sets itself off forever. For an
            agent to do the work, have your code call an automation's webhook, in the room's details.
          </p>
        </div>
      ) : null}
    </section>
  );
}

const LEADS: Record<IssuedSecret["kind"], (name: string) => string> = {
  token: (name) => `${name}'s token is ready.`,
  webhook: () => "The webhook is ready.",
  signing: (name) => `${name}'s signing secret is ready.`,
};

/** A new secret, shown once inside its relay's panel until "Done". */
export function IssuedSecretPane({ issued, botName, roomName, onDone }: { issued: IssuedSecret; botName: string; roomName: string | null; onDone: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [copied, setCopied] = useState(false);
  const server = exampleServer(ws.account.server);
  const copy = async () => {
    if (await copyText(issued.secret)) setCopied(true);
    else toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" });
  };
  const word = issued.kind === "token" ? "token" : issued.kind === "webhook" ? "URL" : "signing secret";
  return (
    <div className="qv-bt-issued" role="region" aria-label="Shown once">
      <p className="qv-bt-issued__lead">
        <Icon name="check" size={16} /> {LEADS[issued.kind](botName)}
      </p>
      <div className="qv-bt-issued__secret">
        <code data-secret="">{issued.secret}</code>
        <Button size="sm" variant="secondary" onClick={() => void copy()}>
          {copied ? "Copied" : "Copy"}
        </Button>
      </div>
      {issued.kind === "token" ? <CodeBlock label="Post with the relay API" lines={tokenExample(server, issued.secret, roomName ?? "general")} /> : null}
      {issued.kind === "webhook" ? <CodeBlock label="Post to the webhook" lines={webhookExample(issued.secret, botName)} /> : null}
      {issued.kind === "signing" ? <CodeBlock label="Checking what Quorvane sends" lines={signingExample(issued.secret)} /> : null}
      <p className="qv-bt-issued__warning">
        <strong>This {word} is shown only once.</strong>{" "}
        {issued.kind === "signing"
          ? "Keep it with your service: it's how it knows a request really came from Quorvane. If it leaks, replace it."
          : `Anyone who has it can post as ${botName}${issued.kind === "token" ? " where it may" : " into that room"}. If it leaks, ${
              issued.kind === "token" ? "replace the token" : "delete the webhook and make another"
            }.`}
      </p>
      <Button size="sm" onClick={onDone}>
        Done
      </Button>
    </div>
  );
}
