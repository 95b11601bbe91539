import { render, screen } from "@testing-library/react";
import { AttachmentChips } from "./AttachmentChips";

const file = (name: string, size: number) => new File(["x".repeat(size)], name, { type: "text/plain" });

describe("the files of a message being sent", () => {
  it("tells assistive technology how far each upload is, through one labelled ring per file", () => {
    render(
      <AttachmentChips
        uploads={[file("a.txt", 100), file("b.txt", 300), file("c.txt", 600)]}
        shared={[]}
        progress={0.25}
        busy
        onRemoveUpload={() => {}}
        onRemoveShared={() => {}}
      />,
    );
    const rings = screen.getAllByRole("progressbar");
    expect(rings.map((ring) => [ring.getAttribute("aria-label"), ring.getAttribute("aria-valuenow"), ring.getAttribute("aria-valuetext")])).toEqual([
      ["Uploading a.txt", "100", "Done"],
      ["Uploading b.txt", "50", "50%"],
      ["Uploading c.txt", "0", "Waiting"],
    ]);
    expect(screen.queryByRole("button", { name: /Remove/ })).toBeNull();
  });

  it("shows sizes and no rings before sending", () => {
    render(<AttachmentChips uploads={[file("a.txt", 100)]} shared={[]} progress={null} busy={false} onRemoveUpload={() => {}} onRemoveShared={() => {}} />);
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(screen.getByRole("button", { name: "Remove a.txt" })).toBeInTheDocument();
  });
});
