import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32, deflateSync, inflateSync } from "node:zlib";
import { glowImages, type GlowImage } from "./glowImages";

const here = join(__dirname);
const images = new Map(glowImages().map((image) => [image.file, image]));

/** The image's rows as PNG stores them before compression: each row led by its filter byte (none). */
function pngScanlines(image: GlowImage): Uint8Array {
  const stride = image.width * 4;
  const raw = new Uint8Array(image.height * (stride + 1));
  for (let row = 0; row < image.height; row++) {
    raw.set(image.rgba.subarray(row * stride, (row + 1) * stride), row * (stride + 1) + 1);
  }
  return raw;
}

/** The image as an RGBA PNG file. */
function encodePng(image: GlowImage): Buffer {
  const chunk = (type: string, data: Uint8Array) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(image.width, 0);
  header.writeUInt32BE(image.height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, deflate, no filter choice, not interlaced
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pngScanlines(image), { level: 9 })),
    chunk("IEND", new Uint8Array(0)),
  ]);
}

if (process.env.UPDATE_GLOWS) {
  for (const image of images.values()) writeFileSync(join(here, image.file), encodePng(image));
}

/** Width, height, colour type and the inflated scanlines of a PNG file. */
function readPng(bytes: Buffer) {
  expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  let width = 0;
  let height = 0;
  let colourType = -1;
  const data: Buffer[] = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9]!;
    }
    if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  return { width, height, colourType, scanlines: new Uint8Array(inflateSync(Buffer.concat(data))) };
}

const alphaAt = (image: GlowImage, column: number, row: number) => image.rgba[(row * image.width + column) * 4 + 3];

describe("the screens' glow images", () => {
  it.each([...images.keys()])("%s on disk is the image the gradients make", (file) => {
    const image = images.get(file)!;
    const png = readPng(readFileSync(join(here, file)));
    expect([png.width, png.height, png.colourType]).toEqual([image.width, image.height, 6]);
    expect(png.scanlines).toEqual(pngScanlines(image));
  });

  // Opacities (of 255) where the gradients the images replace put them.
  it.each([
    ["intro-glow.png", "bottom-left corner, the strong glow", 0, 63, 25],
    ["intro-glow.png", "top-right corner, the faint glow", 63, 0, 12],
    ["intro-glow.png", "the middle, beyond both", 32, 32, 0],
    ["intro-glow.png", "top-left corner, beyond both", 0, 0, 0],
    ["hallway-glow.png", "top, in the middle", 32, 0, 15],
    ["hallway-glow.png", "bottom, in the middle", 32, 63, 0],
    ["grid-dot.png", "the dot's middle", 22, 22, 13],
    ["grid-dot.png", "the tile's corner", 0, 0, 0],
  ])("%s: %s", (file, _where, column, row, alpha) => {
    expect(alphaAt(images.get(file)!, column, row)).toBe(alpha);
  });

  it("draws the sidebar's glow the same on its left and right", () => {
    const image = images.get("hallway-glow.png")!;
    for (let row = 0; row < image.height; row += 7) {
      for (let column = 0; column < image.width / 2; column += 5) {
        expect(alphaAt(image, column, row)).toBe(alphaAt(image, image.width - 1 - column, row));
      }
    }
  });
});
