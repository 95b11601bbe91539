import { describe, expect, it } from "vitest";
import type { Todo } from "../work/types";
import { todoNeedWords } from "./NeedsSection";

const todo = (fields: Partial<Todo>): Todo => ({ id: "t1", title: "Ship the report", status: "open", ...fields }) as Todo;
const agent = (fields: Partial<NonNullable<Todo["agent"]>>) => ({ memberId: "scout", state: "none", ...fields });

describe("why a to-do waits for the person", () => {
  it.each([
    [todo({ plan: { items: [] }, agent: agent({ state: "plan" }) }), "has a plan for you to approve"],
    [todo({ agent: agent({ state: "review" }) }), "is ready for your review"],
    [todo({ agent: agent({ state: "blocked", needs: "the staging password", blocker: "no access" }) }), "is blocked: the staging password"],
    [todo({ agent: agent({ state: "blocked", blocker: "no access" }) }), "is blocked: no access"],
    [todo({ agent: agent({ state: "blocked" }) }), "is blocked: it needs you"],
    [todo({ agent: agent({ state: "failed" }) }), "couldn't finish"],
  ])("%#: %s", (item, words) => {
    expect(todoNeedWords(item)).toBe(words);
  });
});
