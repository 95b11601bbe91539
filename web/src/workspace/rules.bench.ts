import { bench } from "vitest";
import { applyServerEvent } from "./rules";
import { ME, events, workspace } from "./rules.fixture";

const start = workspace();
const stream = events();

bench("10,000 events on 50 rooms", () => {
  let state = start;
  for (const event of stream) state = applyServerEvent(state, event, ME, "me", false);
}, { iterations: 5 });
