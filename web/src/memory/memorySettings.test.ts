import { describe, expect, it } from "vitest";
import { DEFAULT_MEMORY_SETTINGS, canSaveMemoryForm, memorySaveBody, memorySummaryLine, summaryStatusLine, type MemoryForm } from "./MemorySettingsSection";

const form = (fields: Partial<MemoryForm>): MemoryForm => ({ summaries: "model", provider: "anthropic", apiKey: "", model: " m ", baseUrl: " https://x ", ...fields });
const storedAnthropic = { ...DEFAULT_MEMORY_SETTINGS, summaries: "model" as const, provider: "anthropic" as const, keySet: true };

describe("memory settings", () => {
  it.each([
    ["agents sends only the choice", form({ summaries: "agents", apiKey: "secret-key" }), { summaries: "agents" }],
    ["off sends only the choice", form({ summaries: "off" }), { summaries: "off" }],
    ["model without a typed key keeps the stored one", form({}), { summaries: "model", provider: "anthropic", model: "m", baseUrl: "https://x" }],
    ["model with a typed key sends it trimmed", form({ apiKey: "  sk-12345678 " }), { summaries: "model", provider: "anthropic", model: "m", baseUrl: "https://x", apiKey: "sk-12345678" }],
  ])("%s", (_n, f, body) => expect(memorySaveBody(f)).toEqual(body));

  it.each([
    ["7 characters", form({ apiKey: " 1234567 " }), DEFAULT_MEMORY_SETTINGS, true, false],
    ["8 characters", form({ apiKey: "12345678" }), DEFAULT_MEMORY_SETTINGS, true, true],
    ["a key stored for this provider", form({}), storedAnthropic, true, true],
    ["a key stored for the other provider", form({ provider: "openai" }), storedAnthropic, true, false],
    ["no secrets on the server", form({ apiKey: "12345678" }), DEFAULT_MEMORY_SETTINGS, false, false],
    ["not the model", form({ summaries: "off" }), DEFAULT_MEMORY_SETTINGS, false, true],
  ])("may save with %s", (_n, f, stored, secrets, ok) => expect(canSaveMemoryForm(f, stored, secrets)).toBe(ok));

  it("lines", () => {
    const record = (memory: object) => ({ settings: { storage: null, mail: null, canStoreSecrets: true, memory } });
    expect(memorySummaryLine(record({ summaries: "model", provider: "openai" }))).toBe("Summaries by OpenAI");
    expect(memorySummaryLine(record({ summaries: "off" }))).toBe("No summaries. Agents still know where they've been.");
    expect(memorySummaryLine({ settings: null })).toBe("Agents remember where they've been, and summarise it on their computers.");
    expect(summaryStatusLine({ summarised: 4, waiting: 0, failed: 0 })).toBe("4 summarised");
    expect(summaryStatusLine({ summarised: 4, waiting: 2, failed: 1 })).toBe("4 summarised, 2 being written, 1 failed");
  });
});
