import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { EmailSection } from "./EmailSection";
import type { WorkspaceServices, WorkspaceSettings } from "./services";
import { StorageSection } from "./StorageSection";

const toast = vi.hoisted(() => vi.fn());
vi.mock("../ui/toast", async (original) => ({ ...(await original<typeof import("../ui/toast")>()), useToast: () => toast }));

vi.setConfig({ testTimeout: 30_000 });

const smtp = { host: "smtp.example.com", port: 587, secure: false, user: "", from: "Team <team@example.com>", passwordSet: false };
const bucket = { endpoint: "http://minio.lan:9000", region: "us-east-1", bucket: "team-files", accessKeyId: "AK", forcePathStyle: true, prefix: "", secretSet: true };
const settings = (change: Partial<WorkspaceSettings> = {}): WorkspaceSettings => ({ storage: null, mail: null, canStoreSecrets: true, ...change });

function mount(Section: typeof EmailSection, given: WorkspaceSettings, api: Record<string, unknown>, capabilities = { mail: false, files: false }) {
  toast.mockClear();
  const services = { isOwner: true, settings: given, loadError: null, saved: vi.fn(), reload: vi.fn() } as unknown as WorkspaceServices & { saved: ReturnType<typeof vi.fn> };
  const ws = {
    api,
    capabilities: { ...capabilities, maxUploadBytes: 0 },
    user: { email: "mia@example.com" },
    account: { server: "http://localhost", token: "t" },
    state: { workspace: { id: "w1" } },
  } as unknown as WorkspaceValue;
  render(
    <WorkspaceContext.Provider value={ws}>
      <Section services={services} />
    </WorkspaceContext.Provider>,
  );
  return services;
}

describe("the service forms", () => {
  it("saves e-mail settings once filled in, hands the answer on and says so", async () => {
    const answer = settings({ mail: smtp });
    const saveMail = vi.fn(() => Promise.resolve(answer));
    const services = mount(EmailSection, settings(), { saveMail });
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("smtp.example.com"), { target: { value: "smtp.example.com" } });
    fireEvent.change(screen.getByPlaceholderText("Harbor Lab <team@example.com>"), { target: { value: "Team <team@example.com>" } });
    await act(async () => fireEvent.click(save));
    expect(saveMail).toHaveBeenCalledWith(expect.objectContaining({ host: "smtp.example.com", port: 587, from: "Team <team@example.com>" }));
    expect(services.saved).toHaveBeenCalledWith(answer);
    expect(toast).toHaveBeenCalledWith("Email is set up. Send yourself a test.");
  });

  it("keeps the storage form and shows the server's refusal", async () => {
    const saveStorage = vi.fn(() => Promise.reject(new Error("storage.bucket: the bucket doesn't exist")));
    const services = mount(StorageSection, settings({ storage: bucket }), { saveStorage, removeStorage: vi.fn() }, { mail: false, files: true });
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save changes" })));
    expect(screen.getByRole("alert").textContent).toBe("The bucket doesn't exist");
    expect(services.saved).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("button", { name: "Save changes" })).toBeNull();
  });

  it("locks the form while the server can't keep secrets", () => {
    mount(EmailSection, settings({ canStoreSecrets: false }), { saveMail: vi.fn() });
    expect((screen.getByPlaceholderText("smtp.example.com") as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["removes", () => Promise.resolve(settings()), "Workspace email settings removed", undefined],
    ["says why it couldn't remove", () => Promise.reject(new Error("You can't do that right now.")), "You can't do that right now.", { tone: "danger" }],
  ])("%s the workspace's own e-mail settings", async (_name, removeMail, text, options) => {
    const services = mount(EmailSection, settings({ mail: smtp }), { removeMail, testMail: vi.fn() }, { mail: true, files: false });
    fireEvent.click(screen.getByRole("button", { name: "Turn off" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Remove the workspace's email settings/ })));
    if (options) expect(toast).toHaveBeenCalledWith(text, options);
    else {
      expect(toast).toHaveBeenCalledWith(text);
      expect(services.saved).toHaveBeenCalledWith(settings());
    }
  });
});
