/* Per-file progress while a message with several files uploads. */

type UploadStage = "waiting" | "uploading" | "uploaded" | "saving";

export interface UploadStageState {
  stage: UploadStage;
  percent: number;
}

/**
 * Spreads the overall fraction over the files in order, by size: files before
 * the point reached are uploaded, the one at it is uploading, the rest wait;
 * once everything is sent the server is saving them all.
 */
export function uploadStages(sizes: readonly number[], fraction: number): UploadStageState[] {
  if (fraction >= 1) return sizes.map(() => ({ stage: "saving", percent: 100 }));
  const weights = sizes.every((size) => !(size > 0)) ? sizes.map(() => 1) : sizes.map((size) => Math.max(0, size));
  const total = weights.reduce((sum, w) => sum + w, 0);
  const reached = Math.max(0, fraction) * total;
  let start = 0;
  return weights.map((weight) => {
    const end = start + weight;
    const state: UploadStageState =
      reached >= end && weight > 0
        ? { stage: "uploaded", percent: 100 }
        : reached > start
          ? { stage: "uploading", percent: Math.floor(((reached - start) / weight) * 100) }
          : { stage: "waiting", percent: 0 };
    start = end;
    return state;
  });
}

export function uploadStageText({ stage, percent }: UploadStageState): string {
  switch (stage) {
    case "waiting":
      return "Waiting";
    case "uploading":
      return `${percent}%`;
    case "uploaded":
      return "Done";
    default:
      return "Saving";
  }
}
