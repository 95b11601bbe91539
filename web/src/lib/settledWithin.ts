/**
 * Settles once `work` settles, whether it succeeds or fails, or after `limitMs`, whichever comes
 * first: for waits that must not hang on an answer that may never come, and tell nothing of it.
 */
export function settledWithin(work: Promise<unknown>, limitMs: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((done) => (timer = setTimeout(done, limitMs)));
  const settled = work.then(
    () => undefined,
    () => undefined,
  );
  return Promise.race([settled, limit]).finally(() => clearTimeout(timer));
}
