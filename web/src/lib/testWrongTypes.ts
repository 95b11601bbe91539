/** Values of the wrong type for a field read from outside, each with the words a test title uses. */
export const wrongTypes = [
  ["a number", 5],
  ["an object", { text: "x" }],
  ["a list", ["x"]],
  ["null", null],
] as const;
