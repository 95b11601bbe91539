import { render } from "@testing-library/react";
import { BASIC_ROOM_ICON_IDS, ROOM_ICON_IDS, ROOM_ICON_LABELS, RoomIcon, roomIconId } from "./roomIcons";

describe("room icons", () => {
  it("has 83 ids in order, each labelled, with the first 25 as the basic set", () => {
    expect(ROOM_ICON_IDS).toHaveLength(83);
    expect(ROOM_ICON_IDS[0]).toBe("hash");
    expect(ROOM_ICON_IDS.at(-1)).toBe("link");
    expect(BASIC_ROOM_ICON_IDS).toHaveLength(25);
    expect(BASIC_ROOM_ICON_IDS.at(-1)).toBe("coffee");
    for (const id of ROOM_ICON_IDS) expect(ROOM_ICON_LABELS[id]).toBeTruthy();
  });

  it.each([undefined, null, "", "not-an-icon", "constructor", "toString"])("falls back to hash for %s", (stored) => {
    expect(roomIconId(stored)).toBe("hash");
  });

  it("draws each id as a hidden two-tone svg, 18 px unless sized", () => {
    for (const id of ROOM_ICON_IDS) {
      const { container, unmount } = render(<RoomIcon icon={id} />);
      const svg = container.querySelector("svg")!;
      expect(svg).toHaveAttribute("width", "18");
      expect(svg).toHaveAttribute("aria-hidden", "true");
      expect(svg.querySelector('[opacity="0.35"]'), id).not.toBeNull();
      unmount();
    }
    const { container } = render(<RoomIcon icon="rocket" size={28} />);
    expect(container.querySelector("svg")).toHaveAttribute("width", "28");
  });
});
