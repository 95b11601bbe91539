import react from "@vitejs/plugin-react";
import { createServer, type Plugin, type UserConfig } from "vite";

// What the build writes for the page's entry script (module scripts get `crossorigin`).
const ENTRY_SCRIPT = /<script type="module" crossorigin src="([^"]+)"><\/script>/;
const ROOT = '<div id="root"></div>';

/** The markup of each first screen, rendered from the app's own components. */
async function renderFirstScreens(root: string, define: UserConfig["define"]): Promise<[string, string][]> {
  const server = await createServer({
    root,
    configFile: false,
    logLevel: "error",
    appType: "custom",
    define,
    plugins: [react()],
    server: { middlewareMode: true, hmr: false, ws: false },
  });
  try {
    const screens = (await server.ssrLoadModule("/src/app/firstScreens.tsx")) as typeof import("../src/app/firstScreens");
    return screens.FIRST_SCREENS.map((screen) => [screen, screens.firstScreenMarkup(screen)]);
  } finally {
    await server.close();
  }
}

/**
 * Puts the app's first screens into the built page as templates, and turns the entry script into a
 * preload that `boot-first-screen.js` starts once one of them is painted: the window shows the
 * screen while the app's script is still being compiled and run.
 */
export function firstScreens(root: string, define: UserConfig["define"]): Plugin {
  return {
    name: "qv-first-screens",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      async handler(html, context) {
        if (!context.filename.endsWith("/index.html")) return html;
        const entry = ENTRY_SCRIPT.exec(html);
        if (!entry || !html.includes(ROOT)) throw new Error("index.html: the entry script or the root wasn't found");
        const templates = (await renderFirstScreens(root, define))
          .map(([screen, markup]) => `\n    <template id="qv-first-${screen}">${markup}</template>`)
          .join("");
        return html
          .replace(entry[0], `<link rel="modulepreload" crossorigin href="${entry[1]}" data-qv-entry>`)
          .replace(ROOT, ROOT + templates);
      },
    },
  };
}
