import { screen, waitFor } from "@testing-library/react";
import { SidebarNav, type SidebarNavProps } from "./SidebarNav";
import { renderWorkspace, room } from "./testHarness";
import { TodosProvider } from "../work/store";
import type { TodosApi } from "../work/api";

const quietTodos = { api: { list: () => Promise.resolve([]) } as unknown as TodosApi, listen: () => () => undefined };

const noop = () => {};
const props: SidebarNavProps = {
  activeId: null,
  activePage: null,
  openConversation: noop,
  openAgentChat: noop,
  openSearch: noop,
  newMessage: noop,
  createRoom: noop,
  browseRooms: noop,
  openNotes: noop,
  openSettings: noop,
  onAddServer: noop,
  openPage: noop,
};

function row(name: string): HTMLElement {
  return screen.getByRole("button", { name: new RegExp(`^${name}`) });
}

describe("sidebar rows", () => {
  beforeEach(() => window.localStorage.clear());

  it("shows counts and unread marks by the notify level", async () => {
    renderWorkspace({
      conversations: [
        room("quiet", { notify: "off", unread: 3, mentions: 0 }),
        room("called", { notify: "off", unread: 3, mentions: 1 }),
        room("busy", { unread: 2 }),
        room("beta"),
        room("Alpha"),
      ],
      children: <SidebarNav {...props} />,
    });
    await waitFor(() => expect(screen.getByText("busy")).toBeInTheDocument());
    const count = (name: string) => row(name).querySelector(".qv-navitem__count")?.textContent ?? null;
    expect(count("quiet")).toBeNull();
    expect(row("quiet")).not.toHaveClass("qv-navitem--unread");
    expect(count("called")).toBe("3");
    expect(row("called")).not.toHaveClass("qv-navitem--unread");
    expect(count("busy")).toBe("2");
    expect(row("busy")).toHaveClass("qv-navitem--unread");
    const section = screen.getByText("Rooms").closest("section")!;
    const rooms = [...section.querySelectorAll(".qv-navsection__items > button")].map((b) => b.textContent);
    expect(rooms).toEqual(["Alpha", "beta", "busy2", "called3", "quiet"]);
  });

  it("draws a window's worth of a workspace's 300 rooms first, then all of them", async () => {
    const names = Array.from({ length: 300 }, (_, i) => `room-${String(i).padStart(3, "0")}`);
    renderWorkspace({ conversations: names.map((name) => room(name)), children: <SidebarNav {...props} /> });
    const drawn = () => screen.getByText("Rooms").closest("section")!.querySelectorAll(".qv-navsection__items > button").length;
    await waitFor(() => expect(screen.getByText("room-000")).toBeInTheDocument());
    expect(drawn()).toBeLessThan(300);
    // The rest come in idle time, which a busy machine has little of: how soon is the benchmark's to say.
    await waitFor(() => expect(drawn()).toBe(300), { timeout: 50_000 });
    expect(screen.getByText("room-299")).toBeInTheDocument();
  }, 60_000);

  it("shows Work and drops To-dos and Projects from More with one Work", async () => {
    window.localStorage.setItem("quorvane.sidebar.more", "open");
    // The To-dos entry shows where the to-dos store is.
    const first = renderWorkspace({ features: ["projects"], children: <TodosProvider environment={quietTodos}><SidebarNav {...props} /></TodosProvider> });
    await waitFor(() => expect(first.workspace().state.ready).toBe(true));
    expect(screen.queryByRole("button", { name: "Work" })).toBeNull();
    expect(screen.getByRole("button", { name: "To-dos" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Projects" })).toBeInTheDocument();
    first.view.unmount();

    const second = renderWorkspace({ features: ["projects", "work-one"], children: <TodosProvider environment={quietTodos}><SidebarNav {...props} /></TodosProvider> });
    await waitFor(() => expect(second.workspace().state.ready).toBe(true));
    expect(screen.getByRole("button", { name: "Work" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "To-dos" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Projects" })).toBeNull();
  });

  it("has no section titles, plus buttons or archived rooms in rail form", async () => {
    const harness = renderWorkspace({ conversations: [room("general")], children: <SidebarNav {...props} rail /> });
    await waitFor(() => expect(harness.workspace().state.ready).toBe(true));
    expect(screen.queryByText("Rooms")).toBeNull();
    expect(screen.queryByRole("button", { name: "Create or browse rooms" })).toBeNull();
    expect(screen.getByRole("button", { name: "general" })).toHaveClass("qv-navitem--rail");
  });
});
