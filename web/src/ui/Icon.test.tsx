import { render } from "@testing-library/react";
import { ICONS, Icon, BRAND_ICONS, IconStyleContext } from "./Icon";
import { ICON_DRAWINGS } from "./iconTable";
import { CUSTOM_GLYPHS } from "./glyphs";

describe("icon vocabulary", () => {
  it("has 202 distinct names and a real drawing behind each", () => {
    expect(ICONS).toHaveLength(202);
    expect(new Set(ICONS).size).toBe(202);
    for (const name of ICONS) {
      if (name === "sparkle" || name === "agent") continue;
      const drawing = ICON_DRAWINGS[name];
      expect(drawing, name).toBeTruthy();
      expect(typeof drawing === "function" || typeof drawing === "object", name).toBe(true);
    }
  });

  it("draws every name as at least one svg in both styles", () => {
    const names = [...ICONS, ...BRAND_ICONS];
    for (const style of ["duotone", "mono"] as const) {
      const { container, unmount } = render(
        <>
          {names.map((name) => (
            <Icon key={name} name={name} style={style} />
          ))}
        </>,
      );
      Array.from(container.children).forEach((span, i) => {
        expect(span.querySelectorAll("svg, img").length, `${names[i]} (${style})`).toBeGreaterThan(0);
      });
      unmount();
    }
  }, 30_000);

  it.each([
    ["duotone outline icon", "bell", "duotone", ["qv-icon__plane", "qv-icon__detail"]],
    ["duotone custom glyph", "inbox", "duotone", []],
    ["mono", "inbox", "mono", []],
  ] as const)("%s", (_, name, style, classes) => {
    const { container } = render(<Icon name={name} style={style} />);
    const svgs = container.querySelectorAll("svg");
    expect(svgs).toHaveLength(classes.length || 1);
    classes.forEach((c, i) => expect(svgs[i].getAttribute("class")).toContain(c));
    expect(container.firstElementChild).toHaveClass(`qv-icon--${style}`);
  });

  it("takes its style from the context and labels itself only with a title", () => {
    const { container, getByRole } = render(
      <IconStyleContext.Provider value="mono">
        <Icon name="x" />
        <Icon name="bell" title="Notifications" />
      </IconStyleContext.Provider>,
    );
    expect(container.firstElementChild).toHaveClass("qv-icon--mono");
    expect(container.firstElementChild).toHaveAttribute("aria-hidden", "true");
    expect(getByRole("img", { name: "Notifications" })).toBeInTheDocument();
  });

  it("draws brand marks as pictures, except the inline github mark", () => {
    const { container } = render(
      <>
        <Icon name="stripe" />
        <Icon name="github" />
      </>,
    );
    const [stripe, github] = Array.from(container.children);
    expect(stripe).toHaveClass("qv-icon", "qv-icon--brand");
    expect(stripe.querySelector("img")).toHaveClass("qv-brand", "qv-brand--stripe");
    expect(stripe.querySelector("img")).toHaveAttribute("alt", "");
    expect(github.querySelector("svg")).toHaveAttribute("fill", "currentColor");
  });

  it("lists fourteen custom glyphs, all in the vocabulary", () => {
    expect(CUSTOM_GLYPHS).toHaveLength(14);
    for (const name of CUSTOM_GLYPHS) expect(ICONS).toContain(name);
  });
});
