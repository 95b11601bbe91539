import { attachClip } from "../lib/clipRecord";
import {
  ACCEPT_HEADER,
  ApiError,
  apiRequest,
  checkServer,
  onUnauthorized,
  pictureName,
  uploadCustomEmoji,
  uploadPicture,
  uploadRoomFiles,
} from "./request";

const SERVER = "https://chat.example.com";

function answer(status: number, body: string, contentType = "application/json") {
  return new Response(status === 204 ? null : body, { status, headers: { "Content-Type": contentType } });
}

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(ApiError);
    return error as ApiError;
  }
  throw new Error("expected the request to fail");
}

let unauthorized: ReturnType<typeof vi.fn<(server: string) => void>>;
let stopListening: () => void;
beforeEach(() => {
  unauthorized = vi.fn<(server: string) => void>();
  stopListening = onUnauthorized(unauthorized);
});
afterEach(() => {
  stopListening();
  vi.unstubAllGlobals();
});

describe("apiRequest", () => {
  it("sends the token, workspace, features and a JSON body without undefined fields", async () => {
    const fetchMock = vi.fn().mockImplementation(async () => answer(200, '{"ok":true}'));
    vi.stubGlobal("fetch", fetchMock);
    expect(await apiRequest(SERVER, "tok", "w1", "POST", "/api/rooms", { name: "x", topic: undefined })).toEqual({ ok: true });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(`${SERVER}/api/rooms`);
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({
      Authorization: "Bearer tok",
      "X-Workspace-Id": "w1",
      Accept: ACCEPT_HEADER,
      "Content-Type": "application/json",
    });
    expect(init.body).toBe('{"name":"x"}');

    await apiRequest(SERVER, null, null, "GET", "/api/server");
    expect(fetchMock.mock.calls[1]![1].headers).toEqual({ Accept: ACCEPT_HEADER });
    expect(fetchMock.mock.calls[1]![1].body).toBeUndefined();
  });

  it.each([
    ["204 No Content", answer(204, ""), {}],
    ["an empty 200", answer(200, ""), {}],
    ["a JSON list", answer(200, "[1,2]"), [1, 2]],
  ])("resolves %s", async (_, response, expected) => {
    vi.stubGlobal("fetch", vi.fn().mockResolvedValue(response));
    expect(await apiRequest(SERVER, "tok", null, "GET", "/api/x")).toEqual(expected);
  });

  it.each([
    {
      what: "a network failure",
      response: null,
      token: "tok",
      status: 0,
      message: "Can't reach chat.example.com. Check the address and your connection.",
      data: {},
      listener: false,
    },
    {
      what: "a 401 with a token",
      response: answer(401, '{"error":"Your session has ended."}'),
      token: "tok",
      status: 401,
      message: "Your session has ended.",
      data: { error: "Your session has ended." },
      listener: true,
    },
    {
      what: "a 401 without a token (a wrong password)",
      response: answer(401, '{"error":"Wrong password."}'),
      token: null,
      status: 401,
      message: "Wrong password.",
      data: { error: "Wrong password." },
      listener: false,
    },
    {
      what: "a 502 HTML page",
      response: answer(502, "<html><body>Bad gateway</body></html>", "text/html"),
      token: "tok",
      status: 502,
      message: "The server answered 502.",
      data: {},
      listener: false,
    },
    {
      what: "a 409 with details",
      response: answer(409, '{"error":"That name is taken.","field":"name"}'),
      token: "tok",
      status: 409,
      message: "That name is taken.",
      data: { error: "That name is taken.", field: "name" },
      listener: false,
    },
    {
      what: "a 2xx page that isn't JSON (a captive portal)",
      response: answer(200, "<html>Sign in to the Wi-Fi</html>", "text/html"),
      token: "tok",
      status: 0,
      message:
        "chat.example.com answered with something that isn't from a Quorvane server. If your network asks you to sign in, do that first.",
      data: {},
      listener: false,
    },
  ])("fails on $what", async ({ response, token, status, message, data, listener }) => {
    vi.stubGlobal("fetch", response ? vi.fn().mockResolvedValue(response) : vi.fn().mockRejectedValue(new TypeError("Failed to fetch")));
    const error = await failure(apiRequest(SERVER, token, "w1", "GET", "/api/me"));
    expect([error.status, error.message, error.data]).toEqual([status, message, data]);
    expect(unauthorized).toHaveBeenCalledTimes(listener ? 1 : 0);
    if (listener) expect(unauthorized).toHaveBeenCalledWith(SERVER);
  });
});

describe("checkServer", () => {
  it.each([
    ["JSON without a version", answer(200, '{"name":"something"}')],
    ["an HTML page", answer(200, "<!doctype html><title>Welcome</title>", "text/html")],
  ])("refuses %s as not a Quorvane server", async (_, response) => {
    vi.stubGlobal("fetch", vi.fn().mockResolvedValue(response));
    const error = await failure(checkServer(SERVER));
    expect([error.status, error.message]).toEqual([0, "That address answered, but it isn't a Quorvane server."]);
  });

  it("passes other failures through and answers the server facts", async () => {
    vi.stubGlobal("fetch", vi.fn().mockRejectedValue(new TypeError("refused")));
    expect((await failure(checkServer(SERVER))).message).toMatch(/^Can't reach/);
    vi.stubGlobal("fetch", vi.fn().mockResolvedValue(answer(200, '{"version":"1.2.3","mail":true}')));
    expect(await checkServer(SERVER)).toEqual({ version: "1.2.3", mail: true });
  });
});

/** A stand-in XMLHttpRequest that records what was sent and lets the test answer. */
class FakeXhr {
  static last: FakeXhr | null = null;
  method = "";
  url = "";
  headers: Record<string, string> = {};
  body: FormData | null = null;
  status = 0;
  responseText = "";
  aborted = false;
  upload: { onprogress: ((e: { lengthComputable: boolean; loaded: number; total: number }) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: FormData) {
    this.body = body;
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }
  respond(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
}

const fieldNames = (form: FormData) => [...form.keys()];

describe("uploadRoomFiles", () => {
  beforeEach(() => vi.stubGlobal("XMLHttpRequest", FakeXhr));

  it("sends one recorded clip to /clips with its metadata and poster", async () => {
    const clip = new File(["voice"], "clip.webm", { type: "audio/webm" });
    attachClip(clip, {
      meta: { kind: "video_clip", durationMs: 4000, waveform: [4, 50], transcript: null },
      poster: new Blob(["jpg"], { type: "image/jpeg" }),
    });
    const progress: number[] = [];
    const upload = uploadRoomFiles(SERVER, "tok", "w1", "room/1", [clip], { body: "  hi  ", parentId: "m1" }, (f) => progress.push(f));
    const xhr = FakeXhr.last!;
    expect([xhr.method, xhr.url]).toEqual(["POST", `${SERVER}/api/rooms/room%2F1/clips`]);
    expect(xhr.headers).toEqual({ Authorization: "Bearer tok", "X-Workspace-Id": "w1" });
    expect(fieldNames(xhr.body!)).toEqual(["body", "parentId", "clip", "file", "poster"]);
    expect(xhr.body!.get("body")).toBe("  hi  ");
    expect(JSON.parse(xhr.body!.get("clip") as string).kind).toBe("video_clip");
    expect((xhr.body!.get("poster") as File).name).toBe("poster.jpg");
    xhr.upload.onprogress!({ lengthComputable: true, loaded: 50, total: 100 });
    xhr.respond(200, '{"ok":1}');
    expect(await upload).toEqual({ ok: 1 });
    expect(progress).toEqual([0.5, 1]);
  });

  it("sends several files, one of them a clip, to /files without clip fields", async () => {
    const clip = new File(["a"], "a.webm");
    attachClip(clip, { meta: { kind: "audio_clip", durationMs: 1, waveform: [], transcript: null }, poster: null });
    const upload = uploadRoomFiles(SERVER, "tok", "w1", "r1", [clip, new Blob(["b"], { type: "image/png" })], {
      body: "   ",
      fileIds: ["f1", "f2"],
      confirmWider: true,
    });
    const xhr = FakeXhr.last!;
    expect(xhr.url).toBe(`${SERVER}/api/rooms/r1/files`);
    expect(fieldNames(xhr.body!)).toEqual(["fileIds", "confirmWider", "file", "file"]);
    expect(xhr.body!.get("fileIds")).toBe("f1,f2");
    expect((xhr.body!.getAll("file")[1] as File).name).toBe("image.png");
    xhr.respond(204, "");
    expect(await upload).toEqual({});
  });

  it.each([
    [413, "", "That's bigger than this server accepts."],
    [413, '{"error":"Files over 25 MB are refused."}', "Files over 25 MB are refused."],
    [500, "oops", "The server answered 500."],
  ])("fails a %i answer with its sentence and data {}", async (status, text, message) => {
    const upload = uploadRoomFiles(SERVER, "tok", "w1", "r1", [new Blob(["x"])]);
    FakeXhr.last!.respond(status, text);
    const error = await failure(upload);
    expect([error.status, error.message, error.data]).toEqual([status, message, {}]);
  });

  it("cancels midway with status 0 and tells no listener", async () => {
    const controller = new AbortController();
    const progress = vi.fn();
    const upload = uploadRoomFiles(SERVER, "tok", "w1", "r1", [new Blob(["x"])], { signal: controller.signal }, progress);
    const xhr = FakeXhr.last!;
    controller.abort();
    xhr.upload.onprogress?.({ lengthComputable: true, loaded: 1, total: 2 });
    const error = await failure(upload);
    expect([error.status, error.message]).toEqual([0, "Upload cancelled."]);
    expect(xhr.aborted).toBe(true);
    expect(progress).not.toHaveBeenCalled();
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it("reports a 401 with a token and a network failure like apiRequest", async () => {
    const signedOut = uploadRoomFiles(SERVER, "tok", "w1", "r1", [new Blob(["x"])]);
    FakeXhr.last!.respond(401, '{"error":"Signed out."}');
    expect((await failure(signedOut)).status).toBe(401);
    expect(unauthorized).toHaveBeenCalledWith(SERVER);

    const offline = uploadRoomFiles(SERVER, "tok", "w1", "r1", [new Blob(["x"])]);
    FakeXhr.last!.onerror!();
    expect((await failure(offline)).message).toMatch(/^Can't reach chat\.example\.com/);
  });
});

describe("pictures and custom emoji", () => {
  it.each([
    ["image/webp", "picture.webp"],
    ["image/png", "picture.png"],
    ["image/jpeg", "picture.jpg"],
    ["image/gif", "picture.jpg"],
  ])("names a %s picture %s", (type, name) => {
    expect(pictureName(new Blob([], { type }))).toBe(name);
  });

  it("sends a picture with PUT; its 401 signs out, the emoji's does not", async () => {
    const fetchMock = vi.fn().mockImplementation(async () => answer(401, "{}"));
    vi.stubGlobal("fetch", fetchMock);
    await failure(uploadPicture(SERVER, "tok", "w1", "/api/me/photo", new Blob([], { type: "image/png" })));
    const [, init] = fetchMock.mock.calls[0]!;
    expect(init.method).toBe("PUT");
    expect(init.headers).toEqual({ Authorization: "Bearer tok", "X-Workspace-Id": "w1" });
    expect(((init.body as FormData).get("file") as File).name).toBe("picture.png");
    expect(unauthorized).toHaveBeenCalledTimes(1);

    await failure(uploadCustomEmoji(SERVER, "tok", "w1", "party", new Blob([], { type: "image/gif" }), "  "));
    const form = fetchMock.mock.calls[1]![1].body as FormData;
    expect(fetchMock.mock.calls[1]![0]).toBe(`${SERVER}/api/emoji`);
    expect([form.get("name"), (form.get("file") as File).name]).toEqual(["party", "image.gif"]);
    expect(unauthorized).toHaveBeenCalledTimes(1);
  });
});
