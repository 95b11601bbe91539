import { describe, expect, it } from "vitest";
import { commandPayload } from "./commandsClient";
import { commandNameProblem, newCommandDraft } from "./CommandsSettings";

describe("custom command names and bodies", () => {
  it.each([
    ["", null],
    ["/Deploy-Staging", null],
    ["poll", "/poll is a built-in command."],
    ["schedule", "/schedule is a built-in command."],
    ["github", "/github is a built-in command."],
    ["9lives", "Lowercase letters, digits and dashes, starting with a letter."],
    ["deploy_now", "Lowercase letters, digits and dashes, starting with a letter."],
    ["standup", "There's already a /standup."],
  ])("%j", (name, problem) => expect(commandNameProblem(name, ["standup"])).toBe(problem));

  it("normalises the name and sends only the chosen audience's list", () => {
    const draft = { ...newCommandDraft([]), name: " /Deploy-Staging ", template: " Go ", agentId: "a1", audience: "everyone" as const, audienceMembers: ["p1"], audienceRooms: ["r1"] };
    expect(commandPayload(draft)).toMatchObject({ name: "deploy-staging", template: "Go", audienceMembers: [], audienceRooms: [] });
    expect(commandPayload({ ...draft, audience: "people" })).toMatchObject({ audienceMembers: ["p1"], audienceRooms: [] });
  });
});
