import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { DevServer } from "./app.ts";
import { DEFAULT_CAPABILITIES } from "./store.ts";

const USAGE =
  "Usage: tsx src/main.ts [--host 127.0.0.1] [--port 8080] [--web ../web/dist] [--test-controls]\n" +
  "       [--demo-email <email>] [--demo-password <password>] [--max-upload-bytes <n>]\n" +
  "The demo password may also come from QUORVANE_DEMO_PASSWORD.\n";

/** Stops with a one-line reason; the usage follows only when the arguments were wrong. */
function fail(message: string, usage = true): never {
  process.stderr.write(`Quorvane devserver: ${message}\n${usage ? USAGE : ""}`);
  process.exit(2);
}

let values;
try {
  ({ values } = parseArgs({
    options: {
      host: { type: "string", default: "127.0.0.1" },
      port: { type: "string", default: "8080" },
      web: { type: "string" },
      "test-controls": { type: "boolean", default: false },
      "demo-email": { type: "string", default: "maya@example.com" },
      "demo-password": { type: "string" },
      "max-upload-bytes": { type: "string" },
      help: { type: "boolean", default: false },
    },
  }));
} catch (error) {
  fail((error as Error).message);
}
if (values.help) {
  process.stdout.write(USAGE);
  process.exit(0);
}

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`"${values.port}" isn't a port number.`);
const maxUploadBytes = values["max-upload-bytes"] ? Number(values["max-upload-bytes"]) : DEFAULT_CAPABILITIES.maxUploadBytes;
if (!Number.isInteger(maxUploadBytes) || maxUploadBytes <= 0) fail("--max-upload-bytes must be a positive whole number.");
const demoPassword = values["demo-password"] ?? process.env.QUORVANE_DEMO_PASSWORD ?? "harbor-lab-demo";

const server = new DevServer({
  webDir: values.web ? resolve(values.web) : null,
  testControls: values["test-controls"],
  demoEmail: values["demo-email"],
  demoPassword,
  maxUploadBytes,
});

try {
  const actual = await server.listen(port, values.host);
  const shownHost = values.host.includes(":") ? `[${values.host}]` : values.host;
  process.stdout.write(`Quorvane devserver on http://${shownHost}:${actual}\n`);
  process.stdout.write(`Demo sign-in: ${values["demo-email"]} / ${demoPassword}\n`);
} catch (error) {
  fail(`Couldn't listen on ${values.host}:${port}: ${(error as Error).message}`, false);
}

const stop = () => {
  void server.close().then(() => process.exit(0));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
