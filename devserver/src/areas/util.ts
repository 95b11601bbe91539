import { HttpError } from "../http.ts";

/** Reads a required text field, trimmed; a missing or blank one fails with `message`. */
export function requireText(body: Record<string, unknown>, field: string, message: string): string {
  const value = body[field];
  if (typeof value !== "string" || value.trim().length === 0) throw new HttpError(400, message);
  return value.trim();
}

export function optionalText(body: Record<string, unknown>, field: string): string | undefined {
  const value = body[field];
  return typeof value === "string" ? value : undefined;
}

export function notFound(what: string): HttpError {
  return new HttpError(404, `That ${what} doesn't exist or you can't see it.`);
}
