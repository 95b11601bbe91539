/** A class a module writes that no stylesheet loaded wherever the module is drawn styles. */
export interface StyleFinding {
  /** The module, relative to the root. */
  file: string;
  line: number;
  /** The class; a name whose end is computed ends in "*". */
  name: string;
  why: string;
}

/** The findings for the pages (`*.html`) under `root` and the modules of `root/src` they load. */
export function checkStyles(root: string, hooks?: Record<string, readonly string[]>): StyleFinding[];
