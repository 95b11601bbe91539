import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";

/*
 * Link previews from a small table of made-up pages. The stand-in server never
 * fetches anything from outside: an address that isn't in the table has no preview.
 */

interface PreviewEntry {
  siteName: string;
  title: string;
  description: string;
  color?: string;
  /** A picture this server draws (see PICTURES), shown large or as a thumbnail. */
  picture?: keyof typeof PICTURES;
  imageLarge?: boolean;
  imageOnly?: boolean;
}

const PICTURES = {
  harbor: { background: "#1b1a17", accent: "#c6e84b", label: "Harbor Lab" },
  chart: { background: "#e9f1f8", accent: "#2f6a9b", label: "Build times" },
} as const;

/** Keyed by the address without its scheme's case, "www." or a trailing slash. */
const PAGES: Record<string, PreviewEntry> = {
  "example.com": {
    siteName: "Example Domain",
    title: "Example Domain",
    description: "This domain is for use in illustrative examples in documents.",
  },
  "docs.example.com/getting-started": {
    siteName: "Example Docs",
    title: "Getting started",
    description: "Install the command line, connect a computer and create your first agent in five minutes.",
    color: "#2f6a9b",
    picture: "chart",
  },
  "blog.example.com/harbor-lab-launch": {
    siteName: "Harbor Lab Blog",
    title: "Harbor Lab is open for everyone",
    description: "Rooms, agents and huddles in one place. Here is what we built and what comes next.",
    color: "#c6e84b",
    picture: "harbor",
    imageLarge: true,
  },
  "status.example.com/chart.png": {
    siteName: "Example Status",
    title: "Build times this week",
    description: "",
    picture: "chart",
    imageOnly: true,
  },
};

/** The table's key for an address, or null when it isn't an http(s) address. */
export function previewKey(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  const host = url.hostname.toLowerCase().replace(/^www\./, "");
  const path = (url.pathname + url.search).replace(/\/$/, "");
  return host + path;
}

function origin(ctx: Ctx): string {
  return `http://${ctx.req.headers.host ?? "127.0.0.1"}`;
}

function pictureSvg(name: keyof typeof PICTURES): string {
  const { background, accent, label } = PICTURES[name];
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="600" height="315" viewBox="0 0 600 315">` +
    `<rect width="600" height="315" fill="${background}"/>` +
    `<circle cx="480" cy="90" r="60" fill="${accent}" opacity="0.85"/>` +
    `<rect x="48" y="200" width="320" height="14" rx="7" fill="${accent}"/>` +
    `<rect x="48" y="230" width="220" height="14" rx="7" fill="${accent}" opacity="0.6"/>` +
    `<text x="48" y="140" font-family="sans-serif" font-size="44" font-weight="700" fill="${accent}">${label}</text>` +
    `</svg>`
  );
}

export function registerLinkPreviews(router: Router<Handler>): void {
  router.get("/api/link-preview", (ctx) => {
    ctx.membership();
    const address = ctx.query.get("url") ?? "";
    const key = previewKey(address);
    if (!key) throw new HttpError(400, "Send an http or https address as url.");
    const entry = PAGES[key];
    if (!entry) return { preview: null };
    const { picture, ...fields } = entry;
    return {
      preview: {
        url: address,
        ...fields,
        image: picture ? `${origin(ctx)}/api/link-preview/pictures/${picture}.svg` : undefined,
      },
    };
  });

  router.get("/api/link-preview/pictures/:name", (ctx) => {
    const name = (ctx.params.name ?? "").replace(/\.svg$/, "");
    if (!Object.hasOwn(PICTURES, name)) throw new HttpError(404, "There's no such picture.");
    ctx.res.writeHead(200, {
      "Content-Type": "image/svg+xml",
      "Content-Security-Policy": "default-src 'none'; style-src 'unsafe-inline'",
      "X-Content-Type-Options": "nosniff",
      "Cache-Control": "public, max-age=3600",
    });
    ctx.res.end(pictureSvg(name as keyof typeof PICTURES));
  });
}
