// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { attachClip } from "../lib/clipRecord";
import {
  attachRefusal,
  chooseShared,
  chooseUploads,
  onShareFiles,
  readFilesIntoMemory,
  shareFilesToComposer,
  takeSharedFiles,
  unreadableFilesMessage,
  uploadStages,
  uploadStageText,
  type SharedFile,
} from "./attachments";

const file = (name: string, bytes = 1) => new File(["x".repeat(bytes)], name);
const MB = 1024 * 1024;
/** A file that says it is that large without holding the bytes. */
const sized = (name: string, size: number) => Object.defineProperty(file(name), "size", { value: size });
const files = (n: number) => Array.from({ length: n }, (_, i) => file(`f${i}.txt`));
const shared = (n: number, from = 0): SharedFile[] => Array.from({ length: n }, (_, i) => ({ id: `s${from + i}`, name: `s${from + i}.pdf` }));

function clip(): File {
  const recorded = file("clip.webm");
  attachClip(recorded, { meta: { kind: "audio_clip", durationMs: 1000, waveform: [], transcript: null }, poster: null });
  return recorded;
}

describe("which uploads are taken", () => {
  it.each<[string, Parameters<typeof chooseUploads>, number, string[]]>([
    ["twelve small files on an empty composer", [{ uploads: [], shared: [] }, files(12), 0], 10, ["Up to 10 files per message."]],
    ["a 30 MB file with a 25 MB limit", [{ uploads: [], shared: [] }, [sized("big.mov", 30 * MB)], 25 * MB], 0, ["big.mov is over the 25 MB limit."]],
    [
      "two files over the limit and one under",
      [{ uploads: [], shared: [] }, [file("a.bin", 20), file("b.bin", 20), file("c.txt", 5)], 10],
      1,
      ["a.bin, b.bin are over the 10 B limit."],
    ],
    ["anything beside a clip", [{ uploads: [clip()], shared: [] }, [file("a.txt")], 0], 0, ["A clip goes out on its own. Send it or discard it first."]],
    ["uploads and shared files share the ten", [{ uploads: files(3), shared: shared(5) }, files(4), 0], 2, ["Up to 10 files per message."]],
  ])("%s", (_name, args, taken, messages) => {
    const choice = chooseUploads(...args);
    expect(choice.take).toHaveLength(taken);
    expect(choice.messages).toEqual(messages);
  });

  it("no limit means any size", () => {
    expect(chooseUploads({ uploads: [], shared: [] }, [sized("x", 5 * MB)], 0).take).toHaveLength(1);
  });
});

describe("which shared files join", () => {
  it("8 uploads leave room for 2 of 3 shared files; 10 uploads leave none", () => {
    expect(chooseShared({ uploads: files(8), shared: [] }, shared(3)).shared).toHaveLength(2);
    expect(chooseShared({ uploads: files(10), shared: [] }, shared(1)).shared).toHaveLength(0);
  });

  it("adds only files not already attached, and none beside a clip", () => {
    expect(chooseShared({ uploads: [], shared: shared(2) }, shared(3)).shared.map((f) => f.id)).toEqual(["s0", "s1", "s2"]);
    expect(chooseShared({ uploads: [clip()], shared: [] }, shared(1)).message).toBe("A clip goes out on its own. Send it or discard it first.");
  });
});

describe("reading files before sending", () => {
  it("copies readable files, names the unreadable ones, and leaves clips alone", async () => {
    const good = new File(["hello"], "ok.txt", { type: "text/plain", lastModified: 42 });
    const vanished = file("Screenshot.png", 10);
    vi.spyOn(vanished, "arrayBuffer").mockResolvedValue(new ArrayBuffer(0));
    const broken = file("", 3);
    vi.spyOn(broken, "arrayBuffer").mockRejectedValue(new Error("gone"));
    const recorded = clip();

    const { ok, failed } = await readFilesIntoMemory([good, vanished, broken, recorded]);
    expect(ok).toHaveLength(2);
    expect(ok[0]).not.toBe(good);
    expect(ok[0]).toMatchObject({ name: "ok.txt", type: "text/plain", lastModified: 42, size: 5 });
    expect(ok[1]).toBe(recorded);
    expect(failed).toEqual(["Screenshot.png", "a file"]);
    expect(unreadableFilesMessage(failed)).toBe(
      "Couldn't read Screenshot.png, a file. If it came from the screenshot thumbnail, wait a moment or save it to a folder first, then attach it from there.",
    );
  });

  it("says why attaching is impossible", () => {
    expect(attachRefusal(true)).toBe("Sending is paused, so files can't be attached right now.");
    expect(attachRefusal(false)).toBe("File storage isn't set up. Ask a workspace owner.");
  });
});

describe("the share queue", () => {
  it("holds files for a conversation until its composer takes them, and tells the composers", () => {
    const heard: string[] = [];
    const stop = onShareFiles((id) => heard.push(id));
    shareFilesToComposer("room-1", shared(1));
    shareFilesToComposer("room-1", shared(1, 1));
    stop();
    expect(heard).toEqual(["room-1", "room-1"]);
    expect(takeSharedFiles("room-1").map((f) => f.id)).toEqual(["s0", "s1"]);
    expect(takeSharedFiles("room-1")).toEqual([]);
  });
});

describe("upload stages", () => {
  it.each<[number[], number, string[]]>([
    [[100, 300], 0, ["Waiting", "Waiting"]],
    [[100, 300], 0.125, ["50%", "Waiting"]],
    [[100, 300], 0.5, ["Done", "33%"]],
    [[100, 300], 1, ["Saving", "Saving"]],
    [[0, 0], 0.5, ["Done", "Waiting"]],
  ])("sizes %j at %f", (sizes, fraction, texts) => {
    expect(uploadStages(sizes, fraction).map(uploadStageText)).toEqual(texts);
  });
});
