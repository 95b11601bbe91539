/** The guide's delivery check (relayCheck.mjs). */
export function wasItQuorvane(headers: Record<string, unknown>, rawBody: string, signingSecret: string, now?: number): boolean;
