import { HttpError } from "./http.ts";

export interface Part {
  name: string;
  filename: string | null;
  contentType: string;
  data: Buffer;
}

/** Splits a multipart/form-data body into its parts, in order. */
export function parseMultipart(contentType: string | undefined, body: Buffer): Part[] {
  const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? "");
  if (!contentType?.toLowerCase().startsWith("multipart/form-data") || !match) {
    throw new HttpError(400, "Send the files as multipart form data.");
  }
  const boundary = Buffer.from(`--${match[1] ?? match[2]}`);
  const parts: Part[] = [];
  let start = body.indexOf(boundary);
  if (start < 0) throw new HttpError(400, "The form data is incomplete.");
  while (true) {
    start += boundary.length;
    // "--" after a boundary ends the form.
    if (body[start] === 0x2d && body[start + 1] === 0x2d) break;
    start += 2; // CRLF
    const next = body.indexOf(boundary, start);
    if (next < 0) throw new HttpError(400, "The form data is incomplete.");
    const chunk = body.subarray(start, next - 2); // drop the CRLF before the boundary
    const headerEnd = chunk.indexOf("\r\n\r\n");
    if (headerEnd < 0) throw new HttpError(400, "The form data is malformed.");
    const headers = chunk.subarray(0, headerEnd).toString("utf8");
    const disposition = /content-disposition:([^\r\n]*)/i.exec(headers)?.[1] ?? "";
    const name = /\bname="([^"]*)"/i.exec(disposition)?.[1];
    if (name === undefined) throw new HttpError(400, "A form field has no name.");
    const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1] ?? null;
    const type = /content-type:\s*([^\r\n]*)/i.exec(headers)?.[1]?.trim() || "application/octet-stream";
    parts.push({ name, filename, contentType: type, data: Buffer.from(chunk.subarray(headerEnd + 4)) });
    start = next;
  }
  return parts;
}
