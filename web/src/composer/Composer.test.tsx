import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import { setMarkdownContext } from "../markdown";
import { useEscapeLayer } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { Composer, preloadComposer, type ComposerProps } from "./Composer";
import { forgetLoadedDrafts, readDraft, saveDrafts } from "./drafts";
import type { ComposerSlash } from "./services";
import type { MentionCandidate } from "./suggestions";
import { editorIn, polyfillLayout, pressKey, typeText } from "./testEditor";

beforeAll(polyfillLayout);
// The editor's code is in before the boxes below are drawn (the first box otherwise stands in).
// Its first import compiles the whole editor, which on a loaded machine takes well past a hook's
// usual ten seconds.
beforeAll(preloadComposer, 60_000);

beforeEach(() => {
  localStorage.clear();
  forgetLoadedDrafts();
  setMarkdownContext({
    kindOf: (handle) => (handle === "maya" ? "human" : handle === "scout" ? "agent" : null),
    nameOf: (handle) => (handle === "maya" ? "Maya Lind" : null),
    meHandle: "theo",
    room: () => null,
  });
});

afterEach(() => {
  cleanup();
  setMarkdownContext(null);
});

const MEMBERS: MentionCandidate[] = [
  { id: "m1", name: "Maya Lind", handle: "maya", kind: "human", offline: false },
  { id: "m2", name: "Ana Brook", handle: "ana", kind: "human", offline: false },
  { id: "a1", name: "Scout", handle: "scout", kind: "agent", offline: false },
];

function setup(props: Partial<ComposerProps> = {}) {
  const onSend = vi.fn(async (_markdown: string): Promise<unknown> => undefined);
  const view = render(<Composer members={MEMBERS} onSend={onSend} {...props} />);
  const editor = editorIn(view.container);
  editor.commands.focus();
  return { ...view, editor, onSend: (props.onSend as typeof onSend | undefined) ?? onSend };
}

/** Lets pending promises (a send and what follows it) settle. */
const flush = () => act(() => new Promise<void>((done) => setTimeout(done, 0)));

describe("sending with the keyboard", () => {
  it("Enter sends the text as Markdown and empties the composer", async () => {
    const { editor, onSend } = setup();
    act(() => {
      typeText(editor, "ship **it** now");
      pressKey(editor, "Enter");
    });
    await flush();
    expect(onSend).toHaveBeenCalledWith("ship **it** now");
    expect(editor.getText()).toBe("");
  });

  it("Shift+Enter makes a new line instead of sending", async () => {
    const { editor, onSend } = setup();
    act(() => {
      typeText(editor, "one");
      pressKey(editor, "Enter", { shiftKey: true });
      typeText(editor, "two");
    });
    expect(onSend).not.toHaveBeenCalled();
    act(() => void pressKey(editor, "Enter"));
    await flush();
    expect(onSend).toHaveBeenCalledWith("one\ntwo");
  });

  it("Enter in a list makes a new item; Ctrl+Enter sends", async () => {
    const { editor, onSend } = setup();
    act(() => {
      typeText(editor, "- a");
      pressKey(editor, "Enter");
      typeText(editor, "b");
    });
    expect(onSend).not.toHaveBeenCalled();
    act(() => void pressKey(editor, "Enter", { ctrlKey: true }));
    await flush();
    expect(onSend).toHaveBeenCalledWith("- a\n- b");
  });

  it("a failed send keeps the text and shows why; false keeps it quietly", async () => {
    const onSend = vi.fn().mockRejectedValueOnce(new Error("You can't post here.")).mockResolvedValueOnce(false);
    const { editor } = setup({ onSend });
    act(() => {
      typeText(editor, "hello");
      pressKey(editor, "Enter");
    });
    expect(await screen.findByRole("alert")).toHaveTextContent("You can't post here.");
    expect(editor.getText()).toBe("hello");
    act(() => void pressKey(editor, "Enter"));
    await flush();
    expect(onSend).toHaveBeenCalledTimes(2);
    expect(editor.getText()).toBe("hello");
  });

  it("Up arrow in an empty composer asks to edit the last message, but not with two empty lines", () => {
    const onEditLast = vi.fn(() => true);
    const { editor } = setup({ onEditLast });
    const first = pressKey(editor, "ArrowUp");
    expect(onEditLast).toHaveBeenCalledTimes(1);
    expect(first.defaultPrevented).toBe(true);
    act(() => {
      editor.commands.setContent({ type: "doc", content: [{ type: "paragraph" }, { type: "paragraph" }] });
    });
    pressKey(editor, "ArrowUp");
    expect(onEditLast).toHaveBeenCalledTimes(1);
  });
});

describe("Ctrl+K", () => {
  it("opens the link popover only with text selected; otherwise it goes on to the frame's search", () => {
    const frame = vi.fn();
    window.addEventListener("keydown", frame);
    try {
      const { editor } = setup();
      act(() => typeText(editor, "release notes"));
      let key!: KeyboardEvent;
      act(() => {
        key = pressKey(editor, "k", { ctrlKey: true });
      });
      expect(screen.queryByRole("form", { name: "Add a link" })).toBeNull();
      expect(key.defaultPrevented).toBe(false);
      expect(frame).toHaveBeenCalledTimes(1);
      act(() => {
        editor.commands.setTextSelection({ from: 1, to: 8 });
        key = pressKey(editor, "k", { ctrlKey: true });
      });
      expect(screen.getByRole("form", { name: "Add a link" })).toBeInTheDocument();
      expect(frame).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener("keydown", frame);
    }
  });
});

describe("mentions", () => {
  it("lists agents before people with the whole room first, and a pick is sent as @handle", async () => {
    const { editor, onSend } = setup({ everyone: { people: 5, aliases: false } });
    act(() => typeText(editor, "hey @"));
    const list = screen.getByRole("listbox", { name: "Mention someone" });
    const options = Array.from(list.querySelectorAll("[role=option]")).map((o) => o.textContent);
    expect(options[0]).toContain("room: notify everyone here (5 people)");
    expect(options[1]).toContain("Scout");
    expect(options.slice(2).join(" ")).toMatch(/Ana Brook.*Maya Lind/);

    act(() => typeText(editor, "ma"));
    act(() => {
      pressKey(editor, "Enter");
    });
    expect(editor.view.dom.querySelector(".qv-mention")).toHaveTextContent("@Maya Lind");
    act(() => {
      typeText(editor, "look");
      pressKey(editor, "Enter");
    });
    await flush();
    expect(onSend).toHaveBeenCalledWith("hey @maya look");
  });

  it("Escape hides the list for that mention only", () => {
    const { editor } = setup();
    act(() => typeText(editor, "@"));
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    act(() => {
      pressKey(editor, "Escape");
    });
    expect(screen.queryByRole("listbox")).toBeNull();
    act(() => typeText(editor, " @"));
    expect(screen.getByRole("listbox")).toBeInTheDocument();
  });

  it("keeps an Escape that closes its list, and lets any other reach the pane it sits in", () => {
    const paneEscape = vi.fn();
    function Pane() {
      useEscapeLayer(true, paneEscape);
      return <Composer members={MEMBERS} onSend={vi.fn()} />;
    }
    const view = render(<Pane />);
    const editor = editorIn(view.container);
    editor.commands.focus();
    act(() => typeText(editor, "@"));
    let key!: KeyboardEvent;
    act(() => {
      key = pressKey(editor, "Escape");
    });
    expect(key.defaultPrevented).toBe(true);
    expect(paneEscape).not.toHaveBeenCalled();
    act(() => {
      key = pressKey(editor, "Escape");
    });
    expect(paneEscape).toHaveBeenCalledTimes(1);
  });

  it.each<[string, number, boolean]>([
    ["@room hello", 21, true],
    ["@room hello", 20, false],
    ["see `@room` here", 21, false],
    ["email@room.dev", 21, false],
  ])("%j in a room of %i people asks first: %s", async (text, people, asks) => {
    const { editor, onSend } = setup({ everyone: { people, aliases: false } });
    act(() => {
      editor.commands.insertContent(text.replace(/`(.*)`/, "<code>$1</code>"));
      pressKey(editor, "Enter");
    });
    await flush();
    if (!asks) {
      expect(onSend).toHaveBeenCalledTimes(1);
      return;
    }
    expect(onSend).not.toHaveBeenCalled();
    const question = screen.getByRole("alertdialog", { name: "Notify everyone?" });
    expect(question).toHaveTextContent(`This notifies ${people} people. Send?`);
    fireEvent.click(within(question).getByRole("button", { name: "Send" }));
    await flush();
    expect(onSend).toHaveBeenCalledWith("@room hello");
  });
});

describe("slash lines", () => {
  const slash = (run = vi.fn(async () => undefined)): ComposerSlash => ({
    classify: (text) => (text.startsWith("//") ? { kind: "escaped", text } : text.startsWith("/") ? { kind: "command" } : { kind: "text" }),
    run,
  });

  it("a line starting with two slashes is sent without the first", async () => {
    const { editor, onSend } = setup({ slash: slash() });
    act(() => {
      typeText(editor, "//shrug");
      pressKey(editor, "Enter");
    });
    await flush();
    expect(onSend).toHaveBeenCalledWith("/shrug");
  });

  it("a command runs as typed, and refuses attached files", async () => {
    const run = vi.fn(async () => undefined);
    const { editor, onSend, container } = setup({ slash: slash(run), onSendFiles: vi.fn(), canAttach: true });
    act(() => {
      typeText(editor, "/remind me at 5. ok");
      pressKey(editor, "Enter");
    });
    await flush();
    expect(run).toHaveBeenCalledWith("/remind me at 5. ok", expect.anything());
    expect(onSend).not.toHaveBeenCalled();

    const input = container.querySelector("input[type=file]") as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(["x"], "a.txt")] } });
    await waitFor(() => expect(container.querySelector(".qv-attach-chip")).not.toBeNull());
    act(() => void pressKey(editor, "Enter"));
    await flush();
    expect(run).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("alert")).toHaveTextContent("A command doesn't take files. Send the files on their own.");
  });

  it("without the command area a slash line is sent as text", async () => {
    const { editor, onSend } = setup();
    act(() => {
      typeText(editor, "/todo buy milk");
      pressKey(editor, "Enter");
    });
    await flush();
    expect(onSend).toHaveBeenCalledWith("/todo buy milk");
  });
});

describe("files", () => {
  function attach(container: HTMLElement, files: File[]) {
    const input = container.querySelector("input[type=file]") as HTMLInputElement;
    fireEvent.change(input, { target: { files } });
  }

  it("takes ten of twelve files and refuses one over the size limit, naming it", async () => {
    const onSendFiles = vi.fn(async () => undefined);
    const { container } = setup({ onSendFiles, canAttach: true, maxFileBytes: 10 });
    const small = Array.from({ length: 11 }, (_, i) => new File(["x"], `f${i}.txt`));
    attach(container, [...small, new File(["x".repeat(11)], "big.bin")]);
    await waitFor(() => expect(container.querySelectorAll(".qv-attach-chip")).toHaveLength(10));
    expect(screen.getByRole("alert")).toHaveTextContent("big.bin is over the 10 B limit. Up to 10 files per message.");
  });

  it("sends files with the text and the progress, then clears them", async () => {
    const onSendFiles = vi.fn(async (_files: File[], _text: string, progress: (f: number) => void) => {
      progress(0.5);
    });
    const { container, editor } = setup({ onSendFiles, canAttach: true });
    attach(container, [new File(["abc"], "notes.txt", { type: "text/plain" })]);
    await waitFor(() => expect(container.querySelector(".qv-attach-chip")).not.toBeNull());
    act(() => {
      typeText(editor, "see file");
      pressKey(editor, "Enter");
    });
    await flush();
    expect(onSendFiles).toHaveBeenCalledWith([expect.any(File)], "see file", expect.any(Function), undefined);
    expect(onSendFiles.mock.calls[0]![0][0].name).toBe("notes.txt");
    expect(container.querySelector(".qv-attach-chip")).toBeNull();
  });

  it.each([
    ["typed after the text", (editor: ReturnType<typeof editorIn>) => typeText(editor, " and more"), "and more"],
    ["typed before the text", (editor: ReturnType<typeof editorIn>) => {
      editor.commands.setTextSelection(1);
      typeText(editor, "first ");
    }, "first"],
    ["a new paragraph", (editor: ReturnType<typeof editorIn>) => {
      pressKey(editor, "Enter", { shiftKey: true });
      typeText(editor, "next line");
    }, "next line"],
  ])("keeps what was %s while a slow upload was sending, in the box and the draft", async (_, typeMore, rest) => {
    let finish!: () => void;
    const onSendFiles = vi.fn(() => new Promise<void>((done) => (finish = done)));
    const { container, editor } = setup({ onSendFiles, canAttach: true, draftKey: "room:r1:0" });
    attach(container, [new File(["abc"], "notes.txt")]);
    await waitFor(() => expect(container.querySelector(".qv-attach-chip")).not.toBeNull());
    act(() => {
      typeText(editor, "see file");
      pressKey(editor, "Enter");
    });
    expect(onSendFiles).toHaveBeenCalledWith([expect.any(File)], "see file", expect.any(Function), undefined);
    act(() => typeMore(editor));
    attach(container, [new File(["z"], "later.txt")]);
    await waitFor(() => expect(container.querySelectorAll(".qv-attach-chip")).toHaveLength(2));
    await act(async () => finish());
    await flush();
    expect(editor.getText().trim()).toBe(rest);
    expect(readDraft("room:r1:0").trim()).toBe(rest);
    expect([...container.querySelectorAll(".qv-attach-chip")].map((chip) => chip.textContent)).toEqual([expect.stringContaining("later.txt")]);
  });

  it("says why files can't be attached while sending is paused", async () => {
    const { container } = setup({ onSendFiles: vi.fn(), canAttach: true, disabled: true });
    attach(container, [new File(["x"], "a.txt")]);
    expect(await screen.findByRole("alert")).toHaveTextContent("Sending is paused, so files can't be attached right now.");
  });

  it("asks before sharing files wider when the server answers 409", async () => {
    const onSendFiles = vi
      .fn()
      .mockRejectedValueOnce(new ApiError("Two people in this room can't see that file yet. Share it with them?", 409))
      .mockResolvedValueOnce(undefined);
    const { editor } = setup({ onSendFiles, canAttach: true, shareTarget: "room-1" });
    const { shareFilesToComposer } = await import("./attachments");
    act(() => shareFilesToComposer("room-1", [{ id: "file-1", name: "plan.pdf" }]));
    expect(screen.getByText("plan.pdf")).toBeInTheDocument();
    act(() => void pressKey(editor, "Enter"));
    const question = await screen.findByRole("alertdialog", { name: "Share with more people?" });
    expect(question).toHaveTextContent("Share it with them?");
    fireEvent.click(within(question).getByRole("button", { name: "Send" }));
    await flush();
    expect(onSendFiles).toHaveBeenLastCalledWith([], "", expect.any(Function), { fileIds: ["file-1"], confirmWider: true });
  });
});

describe("drafts and editing", () => {
  it("a draft comes back when the composer is made again", async () => {
    const first = setup({ draftKey: "room:r1:0" });
    act(() => typeText(first.editor, "half a **thought**"));
    saveDrafts();
    first.unmount();
    forgetLoadedDrafts();
    expect(readDraft("room:r1:0")).toBe("half a **thought**");
    const second = setup({ draftKey: "room:r1:0" });
    expect(second.editor.getJSON().content?.[0]?.content?.[1]?.marks).toEqual([{ type: "bold" }]);
  });

  it("Escape cancels an edit; Enter saves it", async () => {
    const onCancel = vi.fn();
    const { editor, onSend } = setup({ edit: { onCancel }, defaultValue: "was *this*" });
    expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();
    act(() => {
      pressKey(editor, "Escape");
    });
    expect(onCancel).toHaveBeenCalledTimes(1);
    act(() => {
      editor.commands.focus("end");
      typeText(editor, "!");
      pressKey(editor, "Enter");
    });
    await flush();
    expect(onSend).toHaveBeenCalledWith("was *this!*");
  });

  it("a body the editor can't hold is edited as its Markdown source", async () => {
    const onSend = vi.fn(async () => undefined);
    const body = "| a | b |\n| - | - |\n| 1 | 2 |";
    render(<Composer edit={{ onCancel: vi.fn() }} defaultValue={body} onSend={onSend} />);
    const source = screen.getByRole("textbox", { name: "Message" }) as HTMLTextAreaElement;
    expect(source.value).toBe(body);
    fireEvent.change(source, { target: { value: `${body}\n| 3 | 4 |` } });
    fireEvent.keyDown(source, { key: "Enter" });
    await flush();
    expect(onSend).toHaveBeenCalledWith(`${body}\n| 3 | 4 |`);
  });
});

describe("link previews", () => {
  it("removing the preview of a link sends that link in angle brackets", async () => {
    const linkPreview = vi.fn(async (url: string) => ({ preview: { url, siteName: "Docs", title: "Getting started" } }));
    const workspace = { capabilities: { features: ["link-previews"] }, api: { server: "http://s", linkPreview }, rooms: [] };
    const onSend = vi.fn(async (_markdown: string): Promise<unknown> => undefined);
    const view = render(
      <WorkspaceContext.Provider value={workspace as unknown as WorkspaceValue}>
        <Composer onSend={onSend} />
      </WorkspaceContext.Provider>,
    );
    const editor = editorIn(view.container);
    act(() => {
      editor.commands.focus();
      typeText(editor, "read https://docs.example.com/start now");
    });
    const card = await screen.findByRole("link", { name: "Getting started" }, { timeout: 2000 });
    expect(card.closest(".qv-composer__unfurls")).not.toBeNull();
    expect(linkPreview).toHaveBeenCalledWith("https://docs.example.com/start");
    fireEvent.click(screen.getByRole("button", { name: "Remove this preview" }));
    expect(screen.queryByRole("link", { name: "Getting started" })).toBeNull();
    act(() => void pressKey(editor, "Enter"));
    await flush();
    expect(onSend).toHaveBeenCalledWith("read <https://docs.example.com/start> now");
  });
});

describe("who the message starts", () => {
  it("names the agents a message will start and turns the button into Send and start", () => {
    const { editor } = setup();
    act(() => void editor.commands.insertContent("@scout please"));
    expect(screen.getByText("Scout will start")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Send and start the agent" })).toBeEnabled();
  });

  it("shows the room's answering agent until someone is mentioned", () => {
    const { editor } = setup({ answers: { name: "Scout", handle: "scout" } });
    expect(screen.getByText(/@scout answers here/)).toBeInTheDocument();
    act(() => void editor.commands.insertContent("@maya hi"));
    expect(screen.queryByText(/answers here/)).toBeNull();
  });
});

describe("the box before the editor's code is in", () => {
  it("stands in with the placeholder, or the text being edited, then becomes the editor", async () => {
    vi.resetModules();
    const fresh = await import("./Composer");
    const view = render(<fresh.Composer placeholder="Message #general" members={MEMBERS} onSend={vi.fn()} />);
    const standIn = view.container.querySelector(".qv-composer[aria-busy='true']");
    expect(standIn?.querySelector("[data-placeholder='Message #general']")).not.toBeNull();
    await waitFor(() => expect(() => editorIn(view.container)).not.toThrow());
    expect(view.container.querySelector("[aria-busy='true']")).toBeNull();
    view.unmount();

    vi.resetModules();
    const again = await import("./Composer");
    render(<again.Composer defaultValue="the text before" edit={{ onCancel: vi.fn() }} />);
    expect(screen.getByText("the text before").closest(".qv-composer--edit")).not.toBeNull();
  });
});
