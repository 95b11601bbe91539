#!/usr/bin/env node
// Voice clips in the host against the devserver, with the web engine's stand-in microphone and
// camera: the host grants them to its own pages without a prompt, a clip recorded in
// the window is sent, and "Transcribe" runs on this computer: a stand-in whisper-cli beside a copy
// of the executable and a model file of the right size (sparse). The player then shows the
// stand-in's words and where they came from.
//
//   node host_clips_smoke.mjs <path to quorvane>
import { closeSync, existsSync, ftruncateSync, mkdirSync, openSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./support/host_page.mjs";
import { mainPage, press, programWithStandins, runSmoke, signIn } from "./support/host_workspace.mjs";

const executable = process.argv[2];
// The base model's published size: the host takes a file of exactly this size as downloaded.
const BASE_MODEL_BYTES = 147951465;
const WORDS = "The sync fix is in and the numbers look right.";

await runSmoke(async ({ check, home, startHost, startDevserver }) => {
  const program = programWithStandins(home, executable, ["whisper-cli"]);
  const record = join(home, "whisper");
  const models = join(home, "data", "app.quorvane.desktop", "models");
  for (const dir of [record, models]) mkdirSync(dir, { recursive: true });
  const model = openSync(join(models, "ggml-base.bin"), "w");
  ftruncateSync(model, BASE_MODEL_BYTES);
  closeSync(model);

  const server = await startDevserver();
  const host = await startHost(program, {
    ends: "the host ends cleanly",
    env: {
      QTWEBENGINE_CHROMIUM_FLAGS: "--disable-gpu --use-fake-device-for-media-stream",
      QV_WHISPER_RECORD: record,
      QV_WHISPER_MODE: "ok",
      QV_WHISPER_JSON: JSON.stringify({ transcription: [{ text: ` ${WORDS}` }] }),
    },
  });
  const page = await mainPage(host);
  await signIn(page, server);

  // The host's permission answer for its own page: the stand-in devices open without a prompt.
  const devices = await page.evaluate(`navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then(
    (stream) => { const kinds = stream.getTracks().filter((t) => t.readyState === "live").map((t) => t.kind).sort(); stream.getTracks().forEach((t) => t.stop()); return kinds.join(","); },
    (error) => error.name)`);
  check("the microphone and camera open in the host's own page", devices === "audio,video", devices);

  await press(page, ".qv-hallway button.qv-navitem", /^general\d*$/);
  await press(page, "button", "Record a voice clip");
  const recorder = `[role="group"][aria-label="Recording a voice clip"]`;
  const recording = await waitFor(page, `/^0:0[2-9] \\//.test(document.querySelector('${recorder} .qv-clip-rec__status')?.textContent ?? "")`, 30000);
  check("a voice clip records for two seconds", recording, await page.evaluate(`document.querySelector('${recorder}')?.textContent ?? document.querySelector(".qv-clip-rec__error")?.textContent ?? "no recorder"`));
  await press(page, `${recorder} button`, "Finish recording");
  check("the recorded clip waits in the composer", await waitFor(page, `!!document.querySelector('[role="group"][aria-label="Recorded voice clip"]')`, 20000));
  await press(page, "button", "Send");
  const sent = `article.qv-msg:last-of-type .qv-clip--voice`;
  const arrived = await waitFor(page, `/^Voice message, 0:0[1-9]$/.test([...document.querySelectorAll("article.qv-msg")].at(-1)?.querySelector(".qv-clip--voice [role=group]")?.getAttribute("aria-label") ?? "")`, 30000);
  check("the clip is sent with its length", arrived);

  await press(page, `${sent} button`, "Transcribe", {
    until: `![...document.querySelectorAll('${sent} button')].some((b) => b.textContent.trim() === "Transcribe")`,
  });
  const transcribed = await waitFor(
    page,
    `(() => { const clip = [...document.querySelectorAll("article.qv-msg")].at(-1)?.querySelector(".qv-clip--voice");
      return (clip?.querySelector(".qv-clip__transcript")?.textContent ?? "").includes(${JSON.stringify(WORDS)}) &&
        clip.querySelector(".qv-clip__tsource")?.textContent === "Whisper (base) on this computer"; })()`,
    60000,
  );
  check(
    "Transcribe on this computer shows the engine's words and Whisper (base) on this computer",
    transcribed,
    await page.evaluate(`[...document.querySelectorAll("article.qv-msg")].at(-1)?.querySelector(".qv-clip--voice")?.textContent ?? "no clip"`),
  );
  const argv = existsSync(join(record, "whisper-argv")) ? readFileSync(join(record, "whisper-argv"), "utf8").split("\n") : [];
  check("whisper-cli was given the base model", argv.some((a) => a.endsWith("ggml-base.bin")), argv.join(" "));
  const input = existsSync(join(record, "input")) ? readFileSync(join(record, "input")) : Buffer.alloc(0);
  check("it read a 16 kHz WAV of the recording", input.subarray(0, 4).toString() === "RIFF" && input.length > 44 && input.readUInt32LE(24) === 16000, `${input.length} bytes`);
  page.close();
}, { prefix: "qv-clips-smoke-" });
