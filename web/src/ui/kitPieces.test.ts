import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import ts from "typescript";

/*
 * The build treats the kit's pieces as free of import-time effects (vite.config.ts), so a piece
 * whose exports no screen uses is left out of that screen's code entirely. Anything a piece ran on
 * import would then silently not run: its top level may hold only imports, exports and declarations.
 */

const kit = join(import.meta.dirname);
const pieces = readdirSync(kit).filter((name) => /\.tsx?$/.test(name) && !name.includes(".test.") && name !== "index.ts");

const declarationKinds = new Set([
  ts.SyntaxKind.ImportDeclaration,
  ts.SyntaxKind.ExportDeclaration,
  ts.SyntaxKind.FunctionDeclaration,
  ts.SyntaxKind.ClassDeclaration,
  ts.SyntaxKind.InterfaceDeclaration,
  ts.SyntaxKind.TypeAliasDeclaration,
  ts.SyntaxKind.VariableStatement,
]);

/** The top-level statements of a source text that would do something on import. */
function importTimeEffects(fileName: string, text: string): string[] {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, true);
  return source.statements
    .filter((statement) => {
      if (!declarationKinds.has(statement.kind)) return true;
      // `import "./x"` runs a module for its effects alone.
      return ts.isImportDeclaration(statement) && !statement.importClause;
    })
    .map((statement) => statement.getText(source).split("\n")[0]);
}

describe("the UI kit's pieces", () => {
  it("finds what a piece would run on import", () => {
    const text = [
      'import "./side.css";',
      'import { a } from "./a";',
      "export const b = 1;",
      "registerThing(a);",
      "if (b) console.log(b);",
      "function c() {}",
    ].join("\n");
    expect(importTimeEffects("piece.ts", text)).toEqual(['import "./side.css";', "registerThing(a);", "if (b) console.log(b);"]);
  });

  it.each(pieces)("%s runs nothing on import", (name) => {
    expect(importTimeEffects(name, readFileSync(join(kit, name), "utf8"))).toEqual([]);
  });
});
