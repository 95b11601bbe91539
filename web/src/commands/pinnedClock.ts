// Tests of calendar words run in one zone with daylight saving and one locale.
process.env.TZ = "America/New_York";
export const TEST_LOCALE = "en-US";
