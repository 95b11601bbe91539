import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToastOutlet, ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import type { SpeechStatus } from "./engine";
import type { DownloadProgress } from "./host";
import { providerFormReady, TranscriptionProviderForm, TranscriptionSettings, type SpeechHost } from "./TranscriptionSections";

const workspace = { capabilities: { transcription: "off", files: true } } as unknown as WorkspaceValue;

function Shell({ children }: { children: ReactNode }) {
  return (
    <ToastProvider>
      <WorkspaceContext.Provider value={workspace}>{children}</WorkspaceContext.Provider>
      <ToastOutlet />
    </ToastProvider>
  );
}

const status = (have: string[] = []): SpeechStatus => ({
  apple: false,
  whisper: true,
  downloading: false,
  models: [
    { id: "base", bytes: 147_951_465, downloaded: have.includes("base") },
    { id: "small", bytes: 487_601_967, downloaded: have.includes("small") },
  ],
});

afterEach(() => localStorage.clear());

describe("TranscriptionSettings", () => {
  it("shows a download's progress, blocks the other download, and cancels without a toast", async () => {
    let progress!: (p: DownloadProgress) => void;
    let fail!: (e: Error) => void;
    const host: SpeechHost = {
      status: async () => status(),
      download: (_model, onProgress) => {
        progress = onProgress;
        return new Promise((_, reject) => (fail = reject));
      },
      cancel: vi.fn(async () => {
        fail(new Error("cancelled"));
      }),
      remove: async () => status(),
    };
    render(<TranscriptionSettings host={host} />, { wrapper: Shell });
    const downloads = await screen.findAllByRole("button", { name: "Download" });
    fireEvent.click(downloads[1]!);
    expect((screen.getByRole("button", { name: "Download" }) as HTMLButtonElement).disabled).toBe(true);
    act(() => progress({ phase: "downloading", done: 12_000_000, total: 487_601_967 }));
    expect(screen.getByText(/Downloading… 12 MB of 488 MB/)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    });
    expect(screen.queryByText(/The download failed/)).toBeNull();
    expect(screen.getAllByRole("button", { name: "Download" })).toHaveLength(2);
  });

  it("renders nothing when the host can't be asked, and no model rows without the engine", async () => {
    const { container, unmount } = render(<TranscriptionSettings host={{ status: async () => null } as unknown as SpeechHost} />, { wrapper: Shell });
    await act(async () => {});
    expect(container.textContent).toBe("");
    unmount();
    render(<TranscriptionSettings host={{ status: async () => ({ ...status(), whisper: false }) } as unknown as SpeechHost} />, { wrapper: Shell });
    expect(await screen.findByText("Engine")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Download" })).toBeNull();
  });
});

describe("the provider form", () => {
  const groq = { provider: "groq", keySet: true, model: "", language: "", mode: "fallback" as const, baseUrl: "" };
  it.each([
    ["a stored key of the same provider", { provider: "groq", apiKey: "" }, groq, true],
    ["a stored key of another provider", { provider: "openai", apiKey: "" }, groq, false],
    ["a 7-character key", { provider: "openai", apiKey: "sk-1234" }, null, false],
    ["an 8-character key", { provider: "openai", apiKey: " sk-12345 " }, null, true],
  ])("%s", (_, form, saved, ready) => {
    expect(providerFormReady(form, saved)).toBe(ready);
  });

  it("sends the key only when one was typed, trimmed", async () => {
    const save = vi.fn(async () => ({ storage: null, mail: null, canStoreSecrets: true, transcription: groq }));
    render(<TranscriptionProviderForm saved={groq} canStoreSecrets api={{ save, remove: vi.fn(), test: vi.fn() }} onSaved={vi.fn()} onCancel={vi.fn()} />, { wrapper: Shell });
    fireEvent.change(screen.getByPlaceholderText("whisper-large-v3-turbo"), { target: { value: "  whisper-large-v3 " } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
    });
    expect(save).toHaveBeenCalledWith({ provider: "groq", model: "whisper-large-v3", language: "", mode: "fallback", baseUrl: "" });
  });
});
