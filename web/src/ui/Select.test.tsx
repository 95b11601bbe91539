import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { Select } from "./Select";
import { SearchSelect } from "./SearchSelect";
import { Modal } from "./Modal";
import { placePopover } from "./popover";
import type { OptionInput, SelectOption } from "./selectLogic";

const FRUIT: OptionInput[] = ["Apple", "Apricot", "Banana", { value: "cherry", label: "Cherry", disabled: true }, "Aardvark"];

function SingleHarness({ options = FRUIT, initial = "" }: { options?: OptionInput[]; initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <Select aria-label="Fruit" options={options} value={value} placeholder="Pick one" onChange={(e) => setValue(e.target.value)} />
      <output data-testid="value">{value}</output>
    </>
  );
}

const button = () => screen.getByRole("button", { name: "Fruit" });
const key = (k: string) => fireEvent.keyDown(button(), { key: k });
const activeLabel = () => {
  const id = button().getAttribute("aria-activedescendant");
  return id ? document.getElementById(id)?.textContent : null;
};

describe("Select", () => {
  it("opens at the selected option and moves over disabled ones, staying put at the ends", () => {
    render(<SingleHarness initial="Banana" />);
    key("ArrowDown");
    expect(screen.getByRole("listbox")).toHaveClass("qv-select__menu");
    expect(activeLabel()).toBe("Banana");
    key("ArrowDown");
    expect(activeLabel()).toBe("Aardvark");
    key("ArrowDown");
    expect(activeLabel()).toBe("Aardvark");
    key("Home");
    expect(activeLabel()).toBe("Apple");
    key("ArrowUp");
    expect(activeLabel()).toBe("Apple");
    key("End");
    key("Enter");
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    expect(screen.getByTestId("value")).toHaveTextContent("Aardvark");
    expect(button()).toHaveFocus();
  });

  it("opens at the last option with ArrowUp and shows the placeholder while empty", () => {
    render(<SingleHarness />);
    expect(button()).toHaveTextContent("Pick one");
    expect(button().querySelector(".qv-select__value--empty")).not.toBeNull();
    key("ArrowUp");
    expect(activeLabel()).toBe("Aardvark");
  });

  it("leaves nothing active when every option is disabled", () => {
    const none = [
      { value: "a", label: "A", disabled: true },
      { value: "b", label: "B", disabled: true },
    ];
    const onChange = vi.fn();
    render(<Select aria-label="Fruit" options={none} onChange={onChange} />);
    key("Enter");
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    expect(activeLabel()).toBeNull();
    key("ArrowDown");
    expect(activeLabel()).toBeNull();
    key("Enter");
    expect(onChange).not.toHaveBeenCalled();
  });

  describe("type-ahead", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it("selects directly while closed, moving on after a pause", () => {
      render(<SingleHarness />);
      key("a");
      expect(screen.getByTestId("value")).toHaveTextContent("Apricot");
      act(() => void vi.advanceTimersByTime(701));
      key("a");
      expect(screen.getByTestId("value")).toHaveTextContent("Aardvark");
      act(() => void vi.advanceTimersByTime(701));
      key("a");
      expect(screen.getByTestId("value")).toHaveTextContent("Apple");
      expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    });

    it("reads the same letter twice quickly as a doubled prefix", () => {
      render(<SingleHarness initial="Banana" />);
      key("a");
      act(() => void vi.advanceTimersByTime(100));
      key("a");
      expect(screen.getByTestId("value")).toHaveTextContent("Aardvark");
    });

    it("accumulates letters while open and makes the match active", () => {
      render(<SingleHarness />);
      key("ArrowDown");
      key("a");
      key("p");
      key("r");
      expect(activeLabel()).toBe("Apricot");
      expect(screen.getByTestId("value")).toBeEmptyDOMElement();
    });
  });

  it("toggles values in a multiple select, keeping option order and the menu open", () => {
    function Multi() {
      const [values, setValues] = useState<string[]>([]);
      return <Select aria-label="Fruit" multiple options={FRUIT} values={values} onValuesChange={setValues} placeholder="None" />;
    }
    render(<Multi />);
    fireEvent.mouseDown(button(), { button: 0 });
    fireEvent.click(screen.getByRole("option", { name: "Banana" }));
    fireEvent.click(screen.getByRole("option", { name: "Apple" }));
    fireEvent.click(screen.getByRole("option", { name: "Cherry" }));
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    expect(button()).toHaveTextContent("Apple, Banana");
    fireEvent.click(screen.getByRole("option", { name: "Banana" }));
    expect(button()).toHaveTextContent("Apple");
  });

  it("closes on a press outside without taking the focus", () => {
    render(
      <>
        <SingleHarness />
        <input aria-label="elsewhere" />
      </>,
    );
    fireEvent.mouseDown(button(), { button: 0 });
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    fireEvent.pointerDown(screen.getByLabelText("elsewhere"));
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
  });

  it("inside a modal, the first Escape closes the menu and the second the modal", () => {
    const onClose = vi.fn();
    render(
      <Modal onClose={onClose} header="Choose">
        <SingleHarness />
      </Modal>,
    );
    key("ArrowDown");
    fireEvent.keyDown(button(), { key: "Escape" });
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    expect(button()).toHaveFocus();
    fireEvent.keyDown(button(), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

const ZONES: SelectOption[] = [
  { value: "Europe/Berlin", label: "Europe/Berlin" },
  { value: "America/New_York", label: "America/New_York" },
  { value: "America/Los_Angeles", label: "America/Los_Angeles" },
  { value: "Asia/Tokyo", label: "Asia/Tokyo", disabled: true },
];

function SearchHarness() {
  const [value, setValue] = useState("Europe/Berlin");
  return (
    <>
      <SearchSelect aria-label="Zone" options={ZONES} value={value} onChange={(e) => setValue(e.target.value)} placeholder="Find a zone" />
      <output data-testid="zone">{value}</output>
    </>
  );
}

describe("SearchSelect", () => {
  const zoneButton = () => screen.getByRole("button", { name: "Zone" });
  const search = () => screen.getByRole("textbox", { name: "Find a zone" });
  const labels = () => screen.queryAllByRole("option").map((o) => o.textContent);

  it("filters by every word in any order, with _ and / as spaces", () => {
    render(<SearchHarness />);
    fireEvent.click(zoneButton());
    expect(search()).toHaveFocus();
    fireEvent.change(search(), { target: { value: "york america" } });
    expect(labels()).toEqual(["America/New_York"]);
    fireEvent.change(search(), { target: { value: "new york" } });
    expect(labels()).toEqual(["America/New_York"]);
    fireEvent.change(search(), { target: { value: "mars" } });
    expect(labels()).toEqual([]);
    expect(screen.getByText("Nothing matches “mars”.")).toHaveClass("qv-ssel__empty");
  });

  it("opens with a typed character already in the search and chooses with Enter", () => {
    render(<SearchHarness />);
    fireEvent.keyDown(zoneButton(), { key: "l" });
    expect(search()).toHaveValue("l");
    fireEvent.change(search(), { target: { value: "los" } });
    fireEvent.keyDown(search(), { key: "Enter" });
    expect(screen.getByTestId("zone")).toHaveTextContent("America/Los_Angeles");
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    expect(zoneButton()).toHaveFocus();
  });

  it("moves with the arrows, clamped, and ignores disabled options", () => {
    render(<SearchHarness />);
    fireEvent.keyDown(zoneButton(), { key: "ArrowDown" });
    for (let i = 0; i < 5; i++) fireEvent.keyDown(search(), { key: "ArrowDown" });
    fireEvent.keyDown(search(), { key: "Enter" });
    expect(screen.getByTestId("zone")).toHaveTextContent("Europe/Berlin");
    expect(screen.getByRole("listbox")).toBeInTheDocument();
  });

  it("clears the text with the first Escape and closes with the second, before any modal", () => {
    const onClose = vi.fn();
    render(
      <Modal onClose={onClose}>
        <SearchHarness />
      </Modal>,
    );
    fireEvent.click(zoneButton());
    fireEvent.change(search(), { target: { value: "asia" } });
    fireEvent.keyDown(search(), { key: "Escape" });
    expect(search()).toHaveValue("");
    fireEvent.keyDown(search(), { key: "Escape" });
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("popover placement", () => {
  const view = { width: 1000, height: 800 };
  it.each([
    ["below with a 4 px gap", { left: 100, top: 100, bottom: 130, width: 200 }, { top: 134, above: false, maxHeight: 320, left: 100 }],
    ["above when the room below is short and above is larger", { left: 100, top: 700, bottom: 730, width: 200 }, { bottom: 104, above: true, maxHeight: 320 }],
    ["kept 8 px inside on the right", { left: 900, top: 100, bottom: 130, width: 200 }, { left: 792 }],
    ["no less than 120 high", { left: 0, top: 100, bottom: 750, width: 200 }, { maxHeight: 120, above: true, left: 8 }],
  ])("%s", (_, anchor, expected) => {
    expect(placePopover(anchor, view, 0, 320)).toMatchObject(expected);
  });
});
