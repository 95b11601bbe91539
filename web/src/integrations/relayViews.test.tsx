import { act, configure, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { hasFeature } from "../api/features";
import { useWorkspace } from "../workspace/context";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderWorkspace } from "../workspace/testHarness";
import { RelayPopoverHost } from "./RelayCard";
import { RelayPanel } from "./RelayPanel";
import { NewRelayDialog } from "./RelaysSettings";
import { RELAYS_CACHE_MS, invalidateRelays, useRelays, type Relay, type RelayDirectoryEntry } from "./relays";

const fakeRelaysApi = vi.hoisted(() => ({}) as Record<string, ReturnType<typeof vi.fn>>);
vi.mock("./relays", async (importOriginal) => ({ ...(await importOriginal<typeof import("./relays")>()), useRelaysApi: () => fakeRelaysApi }));

const CI: RelayDirectoryEntry = { id: "bot1", name: "CI", handle: "ci", kind: "custom", description: "Builds", takesDms: true, createdBy: "me" };

/** Draws its children once the workspace's features are in, as Settings does. */
function Loaded({ children }: { children: () => ReactNode }) {
  return hasFeature(useWorkspace(), "relay-dms") ? children() : null;
}

function Names() {
  return <div data-testid="names">{useRelays().map((r) => r.name).join(",")}</div>;
}

function withRelays(features: string[], list: RelayDirectoryEntry[] = [CI], children = <Names />) {
  return renderWorkspace({
    features,
    prepare: (api) => Object.assign(api, { relays: vi.fn(() => Promise.resolve(list)), openRelayDm: vi.fn() }),
    children,
  });
}

// A loaded shared machine can take seconds to draw a view; nothing here is about speed.
configure({ asyncUtilTimeout: 10_000 });

beforeEach(() => invalidateRelays());
afterEach(() => vi.restoreAllMocks());

describe("useRelays", () => {
  it("loads once a minute per workspace, again after an invalidation, and not at all without relay-dms", async () => {
    let now = 1_000_000;
    vi.spyOn(Date, "now").mockImplementation(() => now);
    const first = withRelays(["relay-dms"]);
    await waitFor(() => expect(screen.getByTestId("names").textContent).toBe("CI"));
    const relays = (first.api as unknown as { relays: ReturnType<typeof vi.fn> }).relays;
    expect(relays).toHaveBeenCalledTimes(1);
    first.view.unmount();

    now += RELAYS_CACHE_MS - 1;
    const second = withRelays(["relay-dms"]);
    await waitFor(() => expect(screen.getByTestId("names").textContent).toBe("CI"));
    const again = (second.api as unknown as { relays: ReturnType<typeof vi.fn> }).relays;
    expect(again).not.toHaveBeenCalled();

    act(() => invalidateRelays());
    await waitFor(() => expect(again).toHaveBeenCalledTimes(1));
    second.view.unmount();

    const none = withRelays([]);
    await act(async () => {});
    expect(screen.getByTestId("names").textContent).toBe("");
    expect((none.api as unknown as { relays: ReturnType<typeof vi.fn> }).relays).not.toHaveBeenCalled();
  });
});

describe("RelayPopoverHost", () => {
  const names = (
    <>
      <RelayPopoverHost />
      <button type="button" data-relay-id="bot1">
        CI
      </button>
      <button type="button" data-relay-id="gone">
        Old
      </button>
    </>
  );

  it("opens the card of a known relay, closes on a second click, and leaves unknown relays' clicks alone", async () => {
    withRelays(["relay-dms"], [CI], names);
    const known = screen.getByRole("button", { name: "CI" });
    await waitFor(() => {
      fireEvent.click(known);
      expect(screen.getByRole("dialog", { name: "CI, a relay" })).toBeInTheDocument();
    });
    expect(screen.getByText("You made it.")).toBeInTheDocument();
    fireEvent.click(known);
    expect(screen.queryByRole("dialog")).toBeNull();

    const unknown = screen.getByRole("button", { name: "Old" });
    const event = new MouseEvent("click", { bubbles: true, cancelable: true });
    unknown.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

const relay = (fields: Partial<Relay> = {}): Relay => ({
  id: "bot1",
  name: "CI",
  handle: "ci",
  description: "",
  kind: "custom",
  createdBy: "me",
  disabled: false,
  lastUsedAt: null,
  permissions: ["post"],
  rooms: [],
  eventUrl: null,
  events: [],
  signing: false,
  token: null,
  webhooks: [],
  commands: [],
  messageActions: [],
  distributable: false,
  installUrl: null,
  installs: 0,
  ...fields,
});

describe("NewRelayDialog", () => {
  it("saves a relay with Every message chosen but Read unticked without that event", async () => {
    const create = vi.fn(() => Promise.resolve(relay()));
    const setEvents = vi.fn(() => Promise.resolve({ bot: relay({ eventUrl: "https://x.example/h" }), secret: "qvs_s" }));
    Object.assign(fakeRelaysApi, { create, setEvents });
    const onCreated = vi.fn();
    withRelays(["relay-dms", "relays"], [], <Loaded>{() => <NewRelayDialog full onClose={() => {}} onCreated={onCreated} />}</Loaded>);
    fireEvent.change(await screen.findByPlaceholderText("CI"), { target: { value: "CI" } });
    fireEvent.change(await screen.findByRole("textbox", { name: "Webhook URL" }), { target: { value: "ftp://nope" } });
    expect(screen.getByRole("button", { name: "Make relay" })).toBeDisabled();
    fireEvent.change(screen.getByRole("textbox", { name: "Webhook URL" }), { target: { value: "https://x.example/h" } });
    fireEvent.click(screen.getByRole("button", { name: /^Read/ }));
    fireEvent.click(screen.getByRole("button", { name: "Every message" }));
    fireEvent.click(screen.getByRole("button", { name: /^Read/ }));
    expect(screen.getByRole("button", { name: "Every message" })).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(screen.getByRole("button", { name: "Make relay" }));
    await waitFor(() => expect(onCreated).toHaveBeenCalled());
    expect(create).toHaveBeenCalledWith({ name: "CI", description: "", permissions: ["post"] });
    expect(setEvents).toHaveBeenCalledWith("bot1", { eventUrl: "https://x.example/h", events: ["dm", "mention", "reply"] });
    expect(onCreated).toHaveBeenCalledWith(expect.objectContaining({ id: "bot1" }), "qvs_s");
  });
});

describe("RelayPanel", () => {
  const panel = (bot: Relay, full = true) => (
    <RelayPanel bot={bot} full={full} rooms={[]} owner takesDms={false} issued={null} onIssued={() => {}} onDoneIssued={() => {}} onChange={() => {}} onRemoved={() => {}} />
  );

  it("won't untick the last permission", async () => {
    const update = vi.fn();
    Object.assign(fakeRelaysApi, { update });
    const bot = relay({ permissions: ["post", "message-actions"], eventUrl: "https://x.example/h", messageActions: [1, 2, 3, 4].map((n) => ({ id: `a${n}`, label: `A${n}` })) });
    withRelays(["relay-dms", "relays", "message-actions"], [], panel({ ...bot, permissions: ["post"] }));
    fireEvent.click(await screen.findByRole("button", { name: /^Post/ }));
    expect(update).not.toHaveBeenCalled();
    expect(await screen.findByText("Give it at least one permission, or turn it off.")).toBeInTheDocument();
  });

  it("offers a fifth action and no sixth", async () => {
    const bot = relay({ permissions: ["post", "message-actions"], eventUrl: "https://x.example/h", messageActions: [1, 2, 3, 4].map((n) => ({ id: `a${n}`, label: `A${n}` })) });
    withRelays(["relay-dms", "relays", "message-actions"], [], panel(bot));
    const add = await screen.findByRole("button", { name: "Add an action" });
    expect(add).toBeEnabled();
    fireEvent.click(add);
    expect(add).toBeDisabled();
    expect(screen.getByRole("button", { name: "Save actions" })).toBeDisabled();
    fireEvent.change(screen.getAllByRole("textbox", { name: "Action id" })[4]!, { target: { value: "new one/x" } });
    fireEvent.change(screen.getAllByRole("textbox", { name: "What the menu says" })[4]!, { target: { value: "File" } });
    expect(screen.getAllByRole("textbox", { name: "Action id" })[4]).toHaveValue("newonex");
    expect(screen.getByRole("button", { name: "Save actions" })).toBeEnabled();
  });

  it("without the full relays shows no permissions or webhook editor and offers incoming webhooks", () => {
    withRelays(["relay-dms"], [], panel(relay(), false));
    expect(screen.queryByRole("group", { name: "Permissions" })).toBeNull();
    expect(screen.queryByRole("textbox", { name: "Webhook URL" })).toBeNull();
    expect(screen.getByText("Incoming webhooks")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Make webhook" })).toBeDisabled();
  });
});
