import { fireEvent, render, screen } from "@testing-library/react";
import { AgentIdentityContext, PORTRAIT_ASSETS, PORTRAITS_SHEET } from "../lib/portraits";
import { Avatar, BotAvatar, MemberPhotoContext, avatarColor, fnv1a, initials } from "./people";

describe("avatar helpers", () => {
  it.each([
    ["Ada Lovelace", "AL"],
    ["  grace   brewster murray hopper ", "GB"],
    ["émile", "É"],
    ["", ""],
  ])("initials of %j are %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it("gives the same text the same colour, from the eight", () => {
    expect(avatarColor("ada")).toBe(avatarColor("ada"));
    const colours = new Set(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"].map(avatarColor));
    expect(colours.size).toBeGreaterThan(3);
    for (const c of colours) expect(c).toMatch(/^var\(--avatar-(clay|pine|heather|slate|ochre|plum|olive|stone)\)$/);
  });

  it("hashes with 32-bit FNV-1a", () => {
    expect(fnv1a("")).toBe(2166136261);
    expect(fnv1a("a")).toBe(0xe40c292c);
  });
});

describe("Avatar", () => {
  it("falls back to initials on the hashed colour when the photo fails", () => {
    render(
      <MemberPhotoContext.Provider value={{ ada: "https://example.test/ada.png" }}>
        <Avatar name="Ada Lovelace" handle="ada" />
      </MemberPhotoContext.Provider>,
    );
    const avatar = screen.getByRole("img", { name: "Ada Lovelace" });
    expect(avatar).toHaveClass("qv-avatar--photo");
    fireEvent.error(avatar.querySelector("img")!);
    expect(avatar).not.toHaveClass("qv-avatar--photo");
    expect(avatar).toHaveTextContent("AL");
    expect(avatar.style.background).toBe(avatarColor("ada"));
  });

  it("takes a given null photo over the context's", () => {
    render(
      <MemberPhotoContext.Provider value={{ ada: "https://example.test/ada.png" }}>
        <Avatar name="Ada" handle="ada" photo={null} />
      </MemberPhotoContext.Provider>,
    );
    expect(screen.getByRole("img", { name: "Ada" }).querySelector("img")).toBeNull();
  });

  it("shows an agent's own portrait, and a stable quarter of the sheet without one", () => {
    const identities = new Map([
      ["a1", { id: "a1", portraitId: "lynx" }],
      ["a2", { id: "a2" }],
    ]);
    const { container } = render(
      <AgentIdentityContext.Provider value={{ scope: "s", identities }}>
        <Avatar kind="agent" name="Scout" memberId="a1" />
        <Avatar kind="agent" name="Nib" memberId="a2" />
        <Avatar kind="agent" name="Nib again" memberId="a2" />
      </AgentIdentityContext.Provider>,
    );
    expect(screen.getByRole("img", { name: "Scout, agent" }).querySelector("img")).toHaveAttribute("src", PORTRAIT_ASSETS.lynx);
    const sheets = container.querySelectorAll<HTMLElement>(".qv-portrait--sheet");
    expect(sheets).toHaveLength(2);
    expect(sheets[0].style.backgroundImage).toContain(PORTRAITS_SHEET);
    expect(sheets[0].style.backgroundPosition).toBe(sheets[1].style.backgroundPosition);
    expect(sheets[0].style.backgroundPosition).toBe(`${(fnv1a("a2") % 4) * (100 / 3)}% 45%`);
  });
});

describe("BotAvatar", () => {
  it.each([
    ["github", "qv-avatar--github"],
    ["sentry", "qv-avatar--feed"],
    ["custom", null],
  ])("draws a %s bot", (kind, extra) => {
    render(<BotAvatar name="Deploy Bot" kind={kind} />);
    const bot = screen.getByRole("img", { name: "Deploy Bot, bot" });
    expect(bot).toHaveClass("qv-avatar--bot");
    if (extra) expect(bot).toHaveClass(extra);
    else expect(bot).toHaveTextContent("DB");
  });
});
