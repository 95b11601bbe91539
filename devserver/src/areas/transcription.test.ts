import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { signedIn, type SignedIn, type Started, startServer } from "../testing.ts";

/** The demo's voice clip without a transcript, in Maya's chat with Scout. */
async function untranscribed(maya: SignedIn) {
  const list = await maya.call("GET", "/api/conversations");
  const chats = (list.body as { id: string; kind: string }[]).filter((c) => c.kind === "agent");
  for (const chat of chats) {
    const page = await maya.call("GET", `/api/rooms/${chat.id}/messages`);
    const messages = (page.body.messages ?? page.body) as { attachments: { id: string; clip?: { transcript: string | null; transcriptEngine?: string } }[] }[];
    for (const m of messages) for (const a of m.attachments ?? []) if (a.clip && !a.clip.transcript) return { fileId: a.id, roomId: chat.id };
  }
  throw new Error("no clip");
}

describe("clip transcripts", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("answers 409 without a provider, and a canned transcript by message.updated with one", async () => {
    const maya = await signedIn(s);
    const { fileId, roomId } = await untranscribed(maya);
    const refused = await maya.call("POST", `/api/files/${fileId}/transcribe`, {});
    assert.equal(refused.status, 409);
    await s.call("PUT", "/api/_test/transcription", { body: { workspaceId: maya.workspaceId, provider: "openai" } });
    assert.equal((await maya.call("POST", `/api/files/${fileId}/transcribe`, {})).status, 200);
    await sleep(300);
    const page = await maya.call("GET", `/api/rooms/${roomId}/messages`);
    const messages = (page.body.messages ?? page.body) as { attachments: { id: string; clip?: Record<string, unknown> }[] }[];
    const clip = messages.flatMap((m) => m.attachments ?? []).find((a) => a.id === fileId)!.clip!;
    assert.equal(clip.transcriptEngine, "openai:gpt-4o-mini-transcribe");
    assert.ok(String(clip.transcript).length > 0);
  });

  it("lets only the uploader set a transcript", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const { fileId } = await untranscribed(maya);
    assert.ok([403, 404].includes((await theo.call("PUT", `/api/files/${fileId}/transcript`, { text: "hi", engine: "typed" })).status));
    assert.equal((await maya.call("PUT", `/api/files/${fileId}/transcript`, { text: "  ", engine: "typed" })).status, 400);
    assert.equal((await maya.call("PUT", `/api/files/${fileId}/transcript`, { text: "Hello", engine: "whisper.cpp:base" })).status, 200);
  });

  it("keeps the provider's key to itself, for owners only", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const body = { provider: "groq", apiKey: "gsk-secret-123", model: "", language: "", mode: "always", baseUrl: "" };
    assert.equal((await theo.call("PUT", "/api/workspace/settings/transcription", body)).status, 403);
    assert.equal((await maya.call("PUT", "/api/workspace/settings/transcription", { ...body, apiKey: "short" })).status, 400);
    assert.equal((await maya.call("PUT", "/api/workspace/settings/transcription", { ...body, baseUrl: "http://evil.example" })).status, 400);
    const saved = await maya.call("PUT", "/api/workspace/settings/transcription", body);
    assert.equal(saved.status, 200);
    assert.deepEqual(saved.body.transcription, { provider: "groq", keySet: true, model: "", language: "", mode: "always", baseUrl: "" });
    assert.ok(!JSON.stringify(saved.body).includes("gsk-secret"));
    // Another provider needs its own key.
    assert.equal((await maya.call("PUT", "/api/workspace/settings/transcription", { ...body, provider: "openai", apiKey: "" })).status, 400);
    assert.equal((await maya.call("POST", "/api/workspace/settings/transcription/test", {})).status, 200);
    const removed = await maya.call("DELETE", "/api/workspace/settings/transcription");
    assert.equal(removed.body.transcription, null);
  });
});
