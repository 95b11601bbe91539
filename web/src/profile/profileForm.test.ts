import { describe, expect, it } from "vitest";
import { CROP_VIEW, centred, cropOf, moved, zoomed } from "./cropMath";
import { pictureFileProblem } from "./PictureUpload";
import { changedFields, freePronouns, saveRequest, shownFields, type ProfileFields } from "./profileForm";

const STORED: ProfileFields = { name: "Maya Chen", title: "Engineering lead", pronouns: "she/her", timeZone: "Europe/Lisbon", about: "" };

describe("the profile form", () => {
  it("fills an empty stored zone with this computer's, which counts as a change", () => {
    const stored = { ...STORED, timeZone: "" };
    const shown = shownFields(stored, {}, "Asia/Kolkata");
    expect(shown.timeZone).toBe("Asia/Kolkata");
    expect(saveRequest(stored, shown)?.timeZone).toBe("Asia/Kolkata");
  });

  it("keeps edited fields when the record changes underneath, and lets the others follow", () => {
    const edits = { title: "Staff engineer" };
    const newer = { ...STORED, title: "Lead", about: "Set from another device" };
    const shown = shownFields(newer, edits, "UTC");
    expect(shown.title).toBe("Staff engineer");
    expect(shown.about).toBe("Set from another device");
    // Undo goes to the new stored values.
    expect(shownFields(newer, {}, "UTC")).toEqual(newer);
  });

  it.each([
    ["nothing changed", {}, null],
    ["only spaces added", { title: "Engineering lead  " }, null],
    ["an empty name", { name: "  ", title: "x" }, null],
    ["a changed title, trimmed", { title: " Staff engineer " }, { ...STORED, title: "Staff engineer" }],
  ])("saves %s as %j", (_name, edits: Partial<ProfileFields>, expected) => {
    expect(saveRequest(STORED, shownFields(STORED, edits, "UTC"))).toEqual(expected);
  });

  it("tells free pronouns from the list's", () => {
    expect(["xe/xem", "she/her", ""].map(freePronouns)).toEqual([true, false, false]);
    expect(changedFields(STORED, { ...STORED, pronouns: "xe/xem" })).toEqual(["pronouns"]);
  });
});

describe("opening a picture", () => {
  it.each([
    [{ type: "application/pdf", size: 10 }, "Pick a picture: a PNG, JPEG or WebP."],
    [{ type: "image/png", size: 26_214_401 }, "That picture is too big to open. Pick one under 25 MB."],
    [{ type: "image/heic", size: 26_214_400 }, null],
  ])("%j", (file, problem) => {
    expect(pictureFileProblem(file)).toBe(problem);
  });
});

describe("framing a picture", () => {
  it("fills the view with a very wide picture's height and moves it only sideways", () => {
    const frame = centred(10_000, 100);
    expect(frame.y).toBe(0);
    const down = moved(frame, 0, 50);
    expect(down.y).toBe(0);
    const left = moved(frame, -100, 0);
    expect(left.x).toBe(frame.x - 100);
    // Never past the picture's right edge.
    const far = moved(frame, -1_000_000, 0);
    expect(far.x).toBe(CROP_VIEW - 10_000 * (CROP_VIEW / 100));
  });

  it("keeps the view's centre in place when zooming, within 1 to 4", () => {
    const frame = centred(1000, 1000);
    const inFrame = zoomed(frame, 2);
    const scale = (CROP_VIEW / 1000) * 2;
    expect((CROP_VIEW / 2 - inFrame.x) / scale).toBeCloseTo(500);
    expect(zoomed(frame, 9).zoom).toBe(4);
    expect(zoomed(frame, 0.2).zoom).toBe(1);
  });

  it("draws at most 512 px, and the source's own size when smaller", () => {
    expect(cropOf(centred(4000, 3000)).out).toBe(512);
    const small = cropOf(centred(300, 200));
    expect(small.out).toBe(200);
    expect(small.side).toBeCloseTo(200);
  });
});
