// What the interface's and the demo server's ESLint configs change in typescript-eslint's
// type-checked recommended set, each with why. Both configs import it, so the two read alike.

export const typeCheckedExceptions = {
  // tsc's noUnusedLocals and noUnusedParameters check this already, with the `_` convention.
  "@typescript-eslint/no-unused-vars": "off",
  // An async function with no await is how this code answers where a promise is expected (fakes,
  // handlers, routes): a throw inside then reaches the caller as a rejection, as it expects.
  "@typescript-eslint/require-await": "off",
  // Callbacks are declared in method form on interfaces whose values are closures, never `this`
  // users (contexts, hooks' answers, stores); the rule can't tell them from class methods.
  "@typescript-eslint/unbound-method": "off",
  // `"active" | "paused" | string` says which values are known today while accepting new ones.
  "@typescript-eslint/no-redundant-type-constituents": "off",
  // `list[i]!` marks an index read known to be in range, written as if index reads were checked;
  // without noUncheckedIndexedAccess the rule calls every such mark unnecessary.
  "@typescript-eslint/no-unnecessary-type-assertion": "off",
  // `String(value ?? "")` is the deliberate coercion of outside values of any shape; the rule
  // types `unknown ?? ""` as an object and flags each one.
  "@typescript-eslint/no-base-to-string": "off",
};

// The rules that follow an `any` value through the code.
export const anyFlowsOff = {
  "@typescript-eslint/no-unsafe-argument": "off",
  "@typescript-eslint/no-unsafe-assignment": "off",
  "@typescript-eslint/no-unsafe-call": "off",
  "@typescript-eslint/no-unsafe-member-access": "off",
  "@typescript-eslint/no-unsafe-return": "off",
};

// Tests read JSON answers and mock calls as `any` on purpose: the assertion is the check.
export const testExceptions = {
  "@typescript-eslint/no-explicit-any": "off",
  ...anyFlowsOff,
};
