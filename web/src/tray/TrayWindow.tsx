import { PartBoundary } from "../ui/boundary";
import { openMain, sizePanel } from "./host";
import { TrayPanel } from "./TrayPanel";

/** The page's padding above and below what it shows. */
const PAGE_PADDING = 24;

/** The window asks for the height of what it shows in place of the panel, as the panel would. */
function fitBroken(): void {
  requestAnimationFrame(() => {
    const shown = document.querySelector<HTMLElement>("#root > .qv-broken");
    if (shown) sizePanel(Math.ceil(shown.offsetHeight + PAGE_PADDING));
  });
}

/** The tray window's page: the panel, or, when it can't be drawn, a word and the way to the app. */
export function TrayWindow() {
  return (
    <PartBoundary what="the tray panel" at="tray" place="page" label="Quorvane" back={{ label: "Open Quorvane", onClick: () => openMain() }} onFail={fitBroken}>
      <TrayPanel />
    </PartBoundary>
  );
}
