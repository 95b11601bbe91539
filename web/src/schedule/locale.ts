/* What the device's locale says about writing days and weeks. */

let cachedDayFirst: boolean | null = null;

/** Whether the locale's numeric date puts the day before the month. */
export function dayBeforeMonth(locale?: string): boolean {
  if (locale === undefined && cachedDayFirst !== null) return cachedDayFirst;
  const parts = new Intl.DateTimeFormat(locale, { day: "numeric", month: "numeric" }).formatToParts(new Date(2000, 11, 31));
  const answer = parts.findIndex((p) => p.type === "day") < parts.findIndex((p) => p.type === "month");
  if (locale === undefined) cachedDayFirst = answer;
  return answer;
}

const SUNDAY_REGIONS = new Set(["US", "CA", "JP", "BR", "IL", "PH", "MX", "IN", "KR", "TW", "HK", "ZA", "AU"]);

/** The first day of the week, 0 Sunday to 6 Saturday. */
export function weekStartDay(locale: string = navigator.language || "en-US"): number {
  try {
    const info = (new Intl.Locale(locale) as unknown as { weekInfo?: { firstDay: number }; getWeekInfo?: () => { firstDay: number } });
    const week = info.getWeekInfo?.() ?? info.weekInfo;
    if (week && typeof week.firstDay === "number") return week.firstDay % 7;
  } catch {
    // Fall back on the region.
  }
  const region = /[-_]([A-Za-z]{2})\b/.exec(locale)?.[1]?.toUpperCase();
  return region && SUNDAY_REGIONS.has(region) ? 0 : 1;
}
