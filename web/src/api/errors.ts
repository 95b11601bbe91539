/** The sentence to show for a failed call: the server's or the client's own message. */
export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
