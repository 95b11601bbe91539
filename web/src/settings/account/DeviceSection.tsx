import { Suspense } from "react";
import { inShell } from "../../lib/bridge";
import { DEVICE_PARTS, shownParts } from "./sectionParts";
import { SectionHeader, SettingsGroup, SettingsRow } from "../blocks";
import "./account.css";

/** "This device": the app icon, and the parts other areas add for the desktop app. */
export function DeviceSection() {
  const desktop = inShell();
  const parts = shownParts(DEVICE_PARTS, desktop);
  const render = (place: "preferences" | "below") =>
    parts
      .filter((p) => p.place === place)
      .map((part) => {
        const Body = part.body!;
        return (
          <Suspense key={part.id} fallback={null}>
            <Body />
          </Suspense>
        );
      });
  return (
    <div className="acct">
      <SectionHeader title="This device" sub="How Quorvane looks and behaves on this computer." />
      <SettingsGroup title="Preferences">
        {desktop ? (
          render("preferences")
        ) : (
          <SettingsRow
            icon="laptop"
            title="In the desktop app"
            detail="The app's icon, the menu bar, keeping this computer awake and transcribing on it are set in Quorvane for Mac, Windows and Linux."
          />
        )}
      </SettingsGroup>
      {desktop ? render("below") : null}
    </div>
  );
}
