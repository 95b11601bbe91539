// @vitest-environment node
import { deflateRawSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { packSkillFiles, readZipEntries, SKILL_MAX_BYTES, type InflateMode } from "./skillArchive";

// Zips built byte by byte, so each case shows exactly the fault it is about.

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(data: Uint8Array): number {
  let c = 0xffffffff;
  for (const byte of data) c = CRC_TABLE[(c ^ byte) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

interface Entry {
  name: string;
  data?: Uint8Array | string;
  method?: number;
  flags?: number;
  /** The uncompressed size the directory claims, when it lies. */
  size?: number;
  /** Deflate data given as it is (for a bomb). */
  packed?: Uint8Array;
}

function zip(entries: Entry[], options: { comment?: number; breakOffset?: boolean } = {}): Uint8Array {
  const enc = new TextEncoder();
  const locals: number[] = [];
  const central: number[] = [];
  const u16 = (out: number[], n: number) => out.push(n & 0xff, (n >>> 8) & 0xff);
  const u32 = (out: number[], n: number) => out.push(n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff);
  for (const e of entries) {
    const raw = typeof e.data === "string" ? enc.encode(e.data) : (e.data ?? new Uint8Array());
    const method = e.method ?? 8;
    const body = e.packed ?? (method === 8 ? new Uint8Array(deflateRawSync(raw)) : raw);
    const name = enc.encode(e.name);
    const offset = locals.length;
    u32(locals, 0x04034b50);
    u16(locals, 20);
    u16(locals, e.flags ?? 0);
    u16(locals, method);
    u32(locals, 0);
    u32(locals, crc32(raw));
    u32(locals, body.length);
    u32(locals, e.size ?? raw.length);
    u16(locals, name.length);
    u16(locals, 0);
    locals.push(...name);
    for (const b of body) locals.push(b);
    u32(central, 0x02014b50);
    u16(central, 20);
    u16(central, 20);
    u16(central, e.flags ?? 0);
    u16(central, method);
    u32(central, 0);
    u32(central, crc32(raw));
    u32(central, body.length);
    u32(central, e.size ?? raw.length);
    u16(central, name.length);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, 0);
    u32(central, options.breakOffset ? 0x7ffffff0 : offset);
    central.push(...name);
  }
  const end: number[] = [];
  u32(end, 0x06054b50);
  u16(end, 0);
  u16(end, 0);
  u16(end, entries.length);
  u16(end, entries.length);
  u32(end, central.length);
  u32(end, locals.length);
  u16(end, options.comment ?? 0);
  const out = new Uint8Array(locals.length + central.length + end.length + (options.comment ?? 0));
  out.set(locals);
  out.set(central, locals.length);
  out.set(end, locals.length + central.length);
  return out;
}

const read = async (bytes: Uint8Array, mode: InflateMode) => {
  try {
    return packSkillFiles(await readZipEntries(bytes, mode)).files.map((f) => f.path);
  } catch (error) {
    return (error as Error).message;
  }
};

const SKILL = { name: "SKILL.md", data: "---\nname: x\ndescription: y\n---\n" };
const many = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `f${i}.txt`, data: "x", method: 0 }));
const bomb = new Uint8Array(deflateRawSync(new Uint8Array(SKILL_MAX_BYTES + 4096)));

const CASES: [string, Uint8Array, string[] | string][] = [
  ["Mac junk is dropped", zip([SKILL, { name: "__MACOSX/._SKILL.md", data: "j" }, { name: "docs/.DS_Store", data: "j" }, { name: "docs/", data: "" }]), ["SKILL.md"]],
  ["only junk", zip([{ name: "__MACOSX/a", data: "j" }, { name: ".DS_Store", data: "j" }]), "That folder is empty."],
  ["an encrypted entry in junk is skipped", zip([SKILL, { name: "__MACOSX/secret", data: "j", flags: 1 }]), ["SKILL.md"]],
  ["an encrypted entry", zip([SKILL, { name: "secret.txt", data: "j", flags: 1 }]), "That .zip file has a password. Zip the folder without one."],
  ["200 files", zip(many(200)), many(200).map((e) => e.name)],
  ["201 files", zip(many(201)), "A skill can have at most 200 files."],
  ["5 MB", zip([{ name: "big.bin", data: new Uint8Array(SKILL_MAX_BYTES) }]), ["big.bin"]],
  ["5 MB and a byte", zip([{ name: "a.bin", data: new Uint8Array(SKILL_MAX_BYTES) }, { name: "b.bin", data: "1", method: 0 }]), "A skill can be at most 5 MB."],
  ["a 65,535-byte comment", zip([SKILL], { comment: 65535 }), ["SKILL.md"]],
  ["not a zip", new TextEncoder().encode("just some text, long enough to look for a record in"), "That isn't a .zip file."],
  ["an unknown method", zip([{ name: "x/y.txt", data: "hi", method: 12 }]), "x/y.txt is compressed in a way Quorvane can't read. Zip the folder with your computer's own Compress."],
  ["broken offsets", zip([SKILL], { breakOffset: true }), "That .zip file is damaged."],
  ["a bomb that says it is small", zip([{ name: "bomb.bin", data: new Uint8Array(SKILL_MAX_BYTES + 4096), packed: bomb, size: 10 }]), "A skill can be at most 5 MB."],
  ["a declared size over the limit", zip([{ name: "big.bin", packed: bomb, size: SKILL_MAX_BYTES + 1 }]), "A skill can be at most 5 MB."],
  ["../x", zip([{ name: "../x", data: "x" }]), "../x points outside the skill's folder."],
  ["/x", zip([{ name: "/x", data: "x" }]), "/x points outside the skill's folder."],
  ["C:x", zip([{ name: "C:\\x", data: "x" }]), "C:/x points outside the skill's folder."],
];

describe.each(["deflate-raw", "gzip"] as const)("reading a skill .zip through %s", (mode) => {
  it.each(CASES)("%s", async (_name, bytes, expected) => {
    expect(await read(bytes, mode)).toEqual(expected);
  }, 30_000);

  it("keeps the bytes of a deflated file", async () => {
    const text = "line\n".repeat(1000);
    const [file] = await readZipEntries(zip([{ name: "a.txt", data: text }]), mode);
    expect(new TextDecoder().decode(file!.bytes)).toBe(text);
  });
});

it("the gzip fallback checks the CRC-32", async () => {
  const bytes = zip([{ name: "a.txt", data: "hello hello hello" }]);
  // Flip a bit of the stored CRC in the central directory.
  const central = bytes.findIndex((_, i) => bytes[i] === 0x50 && bytes[i + 1] === 0x4b && bytes[i + 2] === 1 && bytes[i + 3] === 2);
  bytes[central + 16]! ^= 1;
  expect(await read(bytes, "gzip")).toBe("That .zip file is damaged.");
});

it("packs files as Base64", () => {
  expect(packSkillFiles([{ path: "a", bytes: new Uint8Array([104, 105]) }])).toEqual({ files: [{ path: "a", base64: "aGk=" }] });
});

it.each([0, 1, 2, 3, 32766, 32767, 70000])("Base64 of %i bytes matches the platform's", async (n) => {
  const { bytesToBase64 } = await import("./skillArchive");
  const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 131 + 7) & 0xff);
  expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
});
