/** Class names the code writes that no stylesheet styles, on purpose: reason → names ("x*" for every name starting "x"). */
export const STYLE_HOOKS: Record<string, readonly string[]>;
