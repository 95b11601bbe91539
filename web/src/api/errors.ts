/** The sentence to show for a failed call: the server's or the client's own message. */
export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/** What a call fails with when its answer is not the record it should be. */
export const UNREADABLE_ANSWER = "The server's answer couldn't be read. Try again in a moment.";
