import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Attachment } from "../api/types";
import { MessageAttachments, fileTypeLabel, downloadAddress, namePastedImage } from "./attachments";
import { MessageView, isFoldable } from "./MessageView";

describe("MessageView", () => {
  it("shows no head and no ask line for a grouped message, and its edited mark after the body", () => {
    const { container } = render(
      <MessageView
        id="m1"
        grouped
        author={{ name: "Ann Lee", handle: "ann", kind: "human" }}
        time="3:07 PM"
        html="<p>second thought</p>"
        edited="Edited Mar 5 at 3:09 PM"
        ask={{ target: "@reviewer", status: "open" }}
      />,
    );
    expect(container.querySelector(".qv-msg__head, .qv-askline")).toBeNull();
    expect(container.querySelector(".qv-msg__time-ghost")?.textContent).toBe("3:07");
    const main = container.querySelector(".qv-msg__main");
    expect(main?.lastElementChild?.className).toBe("qv-msg__edited");
    expect(main?.lastElementChild?.previousElementSibling?.textContent).toBe("second thought");
  });

  it("names a message without an author or relay \"Removed member\"", () => {
    render(<MessageView id="m1" time="3:07 PM" html="<p>hi</p>" />);
    expect(screen.getByText("Removed member")).toBeInTheDocument();
  });

  it("draws the ask line with its status word", () => {
    const onOrigin = vi.fn();
    const { container } = render(
      <MessageView id="m1" time="now" author={{ name: "Ann" }} html="" ask={{ target: "an agent", status: "failed", origin: "#design", onOrigin }} />,
    );
    expect(container.querySelector(".qv-askline")?.textContent).toBe("Question for an agent · #design · Couldn't be answered");
    expect(container.querySelector(".qv-askline__status--failed")).not.toBeNull();
    fireEvent.click(screen.getByText("#design"));
    expect(onOrigin).toHaveBeenCalled();
    expect(container.querySelector(".qv-body")).toBeNull();
  });

  it("labels the replies bar", () => {
    render(<MessageView id="m1" time="now" html="<p>x</p>" replies={{ count: 1, last: "3:10 PM", faces: [{}], open: true }} />);
    const bar = screen.getByRole("button", { name: "Thread open, 1 reply, last activity 3:10 PM" });
    expect(bar).toHaveClass("qv-thread-link", "is-open");
  });

  it("tells of a stand-in's reply and offers to message the absent person", () => {
    const onMessageOwner = vi.fn();
    render(<MessageView id="m1" time="now" author={{ name: "Ann Lee", handle: "ann" }} html="<p>x</p>" standIn={{ first: "Ann", onMessageOwner }} />);
    expect(screen.getByText("Ann's stand-in replied while they're away.")).toBeInTheDocument();
    expect(screen.getByTitle("Ann is away. Their stand-in replied for them.")).toHaveTextContent("Stand-in for Ann");
    fireEvent.click(screen.getByRole("button", { name: "Message Ann directly" }));
    expect(onMessageOwner).toHaveBeenCalled();
  });

  it.each([
    [600, true],
    [521, true],
    [520, false],
    [500, false],
  ])("folds a body of %i px: %s", (height, folds) => {
    expect(isFoldable(height)).toBe(folds);
  });
});

describe("a row's hover bar", () => {
  const bar = <div role="toolbar" aria-label="Message actions"><button type="button">Add reaction</button></div>;

  it.each([
    ["the pointer comes to the row", (row: Element) => fireEvent.pointerEnter(row)],
    ["the row takes the focus", (row: Element) => fireEvent.focus(row)],
    ["something inside the row takes the focus", (row: Element) => fireEvent.focus(row.querySelector(".qv-body__content")!)],
  ])("is made when %s, and kept after", (_when, bring) => {
    const { container } = render(<MessageView id="m1" time="now" author={{ name: "Ann" }} html="<p>hi</p>" hoverActions={bar} />);
    const row = container.querySelector("article")!;
    expect(row.getAttribute("tabindex")).toBe("0");
    expect(screen.queryByRole("toolbar")).toBeNull();
    bring(row);
    expect(screen.getByRole("toolbar", { name: "Message actions" })).toBeInTheDocument();
    fireEvent.pointerLeave(row);
    fireEvent.blur(row);
    expect(screen.getByRole("button", { name: "Add reaction" })).toBeInTheDocument();
  });

  it("is not made while the message is being edited", () => {
    const { container } = render(<MessageView id="m1" time="now" author={{ name: "Ann" }} html="<p>hi</p>" hoverActions={bar} editor={<textarea />} />);
    fireEvent.pointerEnter(container.querySelector("article")!);
    expect(screen.queryByRole("toolbar")).toBeNull();
  });
});

describe("attachments", () => {
  const item = (id: string, name: string, contentType: string, extra: Partial<Attachment> = {}): Attachment => ({
    id,
    name,
    contentType,
    size: 1536,
    url: `https://files.example/${id}`,
    ...extra,
  });

  it("puts a JPEG picture in the grid and turns it into a file row when it can't load", () => {
    const { container } = render(<MessageAttachments items={[item("p", "Holiday.JPEG", "image/jpeg")]} />);
    const img = container.querySelector(".qv-images img");
    expect(img).not.toBeNull();
    fireEvent.error(img!);
    expect(container.querySelector(".qv-images img")).toBeNull();
    expect(container.querySelector(".qv-file__meta")?.textContent).toBe("JPEG · 1.5 KB");
  });

  it("never loads a picture from an address it may not use", () => {
    const { container } = render(<MessageAttachments items={[item("p", "x.png", "image/png", { url: "javascript:alert(1)" })]} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector(".qv-file")).not.toBeNull();
  });

  it("hands the viewer pictures first, then previewed files, then other files", () => {
    const onOpen = vi.fn();
    const items = [item("doc", "a.pdf", "application/pdf"), item("pic", "b.png", "image/png"), item("txt", "c.txt", "text/plain")];
    const preview = { has: (i: Attachment) => i.id === "doc", render: (_: Attachment, open: () => void) => <button onClick={open}>preview</button> };
    render(<MessageAttachments items={items} removed={1} onOpen={onOpen} preview={preview} />);
    fireEvent.click(screen.getByTitle("Open c.txt"));
    expect(onOpen.mock.calls[0][1].map((i: Attachment) => i.id)).toEqual(["pic", "doc", "txt"]);
    expect(screen.getByTitle("Someone deleted this file")).toHaveTextContent("File removed");
    expect(screen.getByRole("button", { name: "Download c.txt" })).toHaveAttribute("title", "Download");
  });

  it("draws nothing without files", () => {
    const { container } = render(<MessageAttachments items={[]} />);
    expect(container.innerHTML).toBe("");
  });

  it.each([
    [{ name: "report.final.PDF", contentType: "application/pdf" }, "PDF"],
    [{ name: "archive.tar.gz", contentType: "application/gzip" }, "GZ"],
    [{ name: "README", contentType: "text/markdown; charset=utf-8" }, "MARKDOWN"],
    [{ name: "weird.name.toolongext", contentType: "" }, "File"],
  ])("types %j as %s", (file, label) => {
    expect(fileTypeLabel(file)).toBe(label);
  });

  it.each([
    ["https://x/f/1", "https://x/f/1?download=1"],
    ["https://x/f/1?v=2", "https://x/f/1?v=2&download=1"],
    ["https://x/f/1#p", "https://x/f/1?download=1#p"],
  ])("download address of %s", (url, expected) => {
    expect(downloadAddress(url)).toBe(expected);
  });

  it("names pasted pictures by date and number", () => {
    const now = new Date(2026, 11, 12, 17, 48, 2);
    const pasted = new File(["x"], "image.png", { type: "image/png" });
    expect(namePastedImage(pasted, 0, now).name).toBe("Pasted image 2026-12-12 17.48.02.png");
    expect(namePastedImage(new File(["x"], "", { type: "image/jpeg" }), 1, now).name).toBe("Pasted image 2026-12-12 17.48.02 (2).jpg");
    expect(namePastedImage(new File(["x"], "", { type: "" }), 0, now).name).toBe("Pasted image 2026-12-12 17.48.02.png");
    const named = new File(["x"], "diagram.png", { type: "image/png" });
    expect(namePastedImage(named, 3, now)).toBe(named);
  });
});
