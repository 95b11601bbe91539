/**
 * A tiny method + path router. Patterns are literal segments and ":name"
 * captures; captured segments are percent-decoded, so "/api/rooms/a%2Fb"
 * gives roomId "a/b".
 */
export type Params = Record<string, string>;

interface Route<H> {
  method: string;
  segments: string[];
  handler: H;
}

export interface Match<H> {
  handler: H;
  params: Params;
}

export class Router<H> {
  private routes: Route<H>[] = [];

  add(method: string, pattern: string, handler: H): this {
    this.routes.push({ method: method.toUpperCase(), segments: split(pattern), handler });
    return this;
  }

  get(pattern: string, handler: H) {
    return this.add("GET", pattern, handler);
  }
  post(pattern: string, handler: H) {
    return this.add("POST", pattern, handler);
  }
  put(pattern: string, handler: H) {
    return this.add("PUT", pattern, handler);
  }
  patch(pattern: string, handler: H) {
    return this.add("PATCH", pattern, handler);
  }
  delete(pattern: string, handler: H) {
    return this.add("DELETE", pattern, handler);
  }

  /** The route for method and path; `pathExists` tells a 405 from a 404. */
  match(method: string, path: string): { found?: Match<H>; pathExists: boolean } {
    const parts = split(path);
    let pathExists = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts);
      if (!params) continue;
      pathExists = true;
      if (route.method === method) return { found: { handler: route.handler, params }, pathExists };
    }
    return { pathExists };
  }
}

function split(path: string): string[] {
  return path.split("/").filter((part) => part.length > 0);
}

function matchSegments(pattern: string[], parts: string[]): Params | null {
  if (pattern.length !== parts.length) return null;
  const params: Params = {};
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i]!;
    const got = parts[i]!;
    if (want.startsWith(":")) {
      try {
        params[want.slice(1)] = decodeURIComponent(got);
      } catch {
        return null;
      }
    } else if (want !== got) {
      return null;
    }
  }
  return params;
}
