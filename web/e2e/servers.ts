import { availableParallelism } from "node:os";

/*
 * Each Playwright worker gets a devserver of its own, so flows that reset the demo workspace never
 * meet. The count follows the cores this process may use (a run pinned to two cores counts two, as
 * `nproc` does; QUORVANE_E2E_WORKERS overrides it); global-setup.ts starts
 * that many servers and each worker takes the one of its parallel index.
 */

export function e2eWorkers(): number {
  const asked = Number(process.env.QUORVANE_E2E_WORKERS);
  if (Number.isInteger(asked) && asked > 0) return asked;
  return Math.max(2, Math.min(4, Math.floor(availableParallelism() / 2)));
}

export const serverVariable = (index: number) => `QUORVANE_E2E_BASE_URL_${index}`;

/** In a worker: points QUORVANE_E2E_BASE_URL at this worker's own devserver. */
export function useWorkerServer(): void {
  const index = process.env.TEST_PARALLEL_INDEX;
  const own = index === undefined ? undefined : process.env[serverVariable(Number(index))];
  if (own) process.env.QUORVANE_E2E_BASE_URL = own;
}
