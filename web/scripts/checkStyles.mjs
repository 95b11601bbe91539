/*
 * A component imports the stylesheet whose classes it uses, so it looks the same wherever and
 * whenever it is first drawn. This check reads the module graph of src/ from the pages' scripts
 * and tells every class a module writes that no stylesheet loaded on every path to it styles.
 *
 * What the build does: a page's entry brings the CSS of its whole static import closure; a chunk
 * loaded through `import()` brings the CSS of its own static closure, on top of what was loaded
 * before it. So for each lazy root R (an entry, or the target of an `import()`):
 *   loaded(R) = CSS in R's static closure ∪ ⋂ over each module D that imports R lazily of
 *               ⋂ over each root whose static closure holds D of loaded(that root)
 * and a module may use a class when a stylesheet defining it is in loaded(R) for every root R
 * whose static closure holds the module.
 *
 * Run: `node scripts/checkStyles.mjs` (from web/); prints `file:line: .class — why`, exits 1 on
 * findings.
 */
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { STYLE_HOOKS } from "./styleHooks.mjs";

// Loaded as the CommonJS it is: an ES import of it costs seconds of export scanning.
/** @type {typeof import("typescript")} */
const ts = createRequire(import.meta.url)("typescript");

const CODE = /\.(?:tsx?|mts|jsx?|mjs)$/;
const CLASS_NAME = /^-?[_a-zA-Z][\w-]*$/;
/** Attributes and properties that carry class names: `className`, `class`, `menuClassName`. */
const CLASS_KEY = /^(?:class|className|[a-z]\w*ClassName)$/;
/** How many spellings a template may expand to before its unknown parts stay unknown. */
const MAX_SPELLINGS = 64;
const PARSE = { languageVersion: ts.ScriptTarget.Latest, jsDocParsingMode: ts.JSDocParsingMode.ParseNone };

/** The module scripts a page loads (`<script type="module" src="…">`), as paths under `root`. */
function pageEntries(root) {
  const entries = [];
  for (const page of readdirSync(root).filter((name) => name.endsWith(".html"))) {
    const html = readFileSync(join(root, page), "utf8");
    for (const [tag] of html.matchAll(/<script\b[^>]*>/g)) {
      const src = /\bsrc=["']([^"']+)["']/.exec(tag)?.[1];
      if (src && /\btype=["']module["']/.test(tag)) entries.push({ page, file: join(root, src.replace(/^\//, "")) });
    }
  }
  return entries;
}

function walkFiles(dir, keep, out = []) {
  if (!existsSync(dir)) return out;
  for (const name of readdirSync(dir)) {
    if (name === "node_modules") continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walkFiles(path, keep, out);
    else if (keep(path)) out.push(path);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Stylesheets

/** The classes a stylesheet's selectors name (in any rule, in any at-rule) and what it @imports. */
function readStylesheet(text) {
  const imports = [...text.matchAll(/@import\s+(?:url\(\s*)?["']([^"']+)["']/g)].map((match) => match[1]);
  const plain = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'/g, '""');
  const classes = new Set();
  for (const [, prelude] of plain.matchAll(/([^{};]*)\{/g)) {
    if (prelude.trim().startsWith("@")) continue;
    for (const [, escaped] of prelude.replace(/\[[^\]]*\]/g, "").matchAll(/\.((?:\\.|[\w-])+)/g)) {
      const name = escaped.replace(/\\(.)/g, "$1");
      if (CLASS_NAME.test(name)) classes.add(name);
    }
  }
  return { imports, classes };
}

// ---------------------------------------------------------------------------------------------
// Modules: their imports, and the classes they write

function scriptKind(file) {
  if (file.endsWith(".tsx")) return ts.ScriptKind.TSX;
  if (file.endsWith(".jsx")) return ts.ScriptKind.JSX;
  return /\.m?js$/.test(file) ? ts.ScriptKind.JS : ts.ScriptKind.TS;
}

const unwrap = (node) => {
  while (
    node &&
    (ts.isParenthesizedExpression(node) ||
      ts.isAsExpression(node) ||
      ts.isNonNullExpression(node) ||
      ts.isSatisfiesExpression(node) ||
      ts.isTypeAssertionExpression(node))
  ) {
    node = node.expression;
  }
  return node;
};

const keyText = (name) => (name && (ts.isIdentifier(name) || ts.isStringLiteral(name)) ? name.text : undefined);

/**
 * The module's imports: static ones the build keeps, and lazy ones (`import("…")`). An import of
 * types only draws nothing, and neither does one none of whose names is used as a value: the
 * build drops both.
 */
function readImports(source) {
  // Names used as values (not only in types), and the lazy imports, in one pass.
  const used = new Set();
  const lazies = [];
  const visit = (node) => {
    if (ts.isImportDeclaration(node) || ts.isInterfaceDeclaration(node) || ts.isTypeAliasDeclaration(node)) return;
    if (ts.isExpressionWithTypeArguments(node) && ts.isHeritageClause(node.parent) && ts.isClassLike(node.parent.parent)) {
      if (node.parent.token === ts.SyntaxKind.ExtendsKeyword) visit(node.expression);
      return;
    }
    if (ts.isTypeNode(node)) return;
    if (ts.isExportSpecifier(node) && (node.isTypeOnly || node.parent.parent.isTypeOnly)) return;
    if (ts.isIdentifier(node)) used.add(node.text);
    if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [specifier] = node.arguments;
      if (specifier && ts.isStringLiteralLike(specifier)) lazies.push(specifier.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);

  const statics = [];
  for (const statement of source.statements) {
    if (ts.isImportDeclaration(statement) && ts.isStringLiteral(statement.moduleSpecifier)) {
      const clause = statement.importClause;
      if (clause) {
        if (clause.isTypeOnly) continue;
        const names = [];
        if (clause.name) names.push(clause.name.text);
        const bindings = clause.namedBindings;
        if (bindings && ts.isNamespaceImport(bindings)) names.push(bindings.name.text);
        if (bindings && ts.isNamedImports(bindings)) names.push(...bindings.elements.filter((e) => !e.isTypeOnly).map((e) => e.name.text));
        if (!names.some((name) => used.has(name))) continue;
      }
      statics.push(statement.moduleSpecifier.text);
    } else if (ts.isExportDeclaration(statement) && statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier)) {
      if (statement.isTypeOnly) continue;
      const clause = statement.exportClause;
      if (clause && ts.isNamedExports(clause) && clause.elements.every((e) => e.isTypeOnly)) continue;
      statics.push(statement.moduleSpecifier.text);
    }
  }
  return { statics, lazies };
}

function isFunctionLike(node) {
  return ts.isFunctionDeclaration(node) || ts.isFunctionExpression(node) || ts.isArrowFunction(node) || ts.isMethodDeclaration(node);
}

/** What a name stands for where it is used: a declaration in this module, or an import. */
function declarationOf(identifier) {
  const name = identifier.text;
  for (let scope = identifier.parent; scope; scope = scope.parent) {
    if (isFunctionLike(scope)) {
      const parameter = scope.parameters.find((p) => ts.isIdentifier(p.name) && p.name.text === name);
      if (parameter) return parameter;
    }
    const statements = ts.isSourceFile(scope) || ts.isBlock(scope) || ts.isModuleBlock(scope) || ts.isCaseClause(scope) || ts.isDefaultClause(scope) ? scope.statements : null;
    if (!statements) continue;
    for (const statement of statements) {
      if (ts.isVariableStatement(statement)) {
        const found = statement.declarationList.declarations.find((d) => ts.isIdentifier(d.name) && d.name.text === name);
        if (found) return found;
      } else if (ts.isFunctionDeclaration(statement) && statement.name?.text === name) {
        return statement;
      } else if (ts.isImportDeclaration(statement) && statement.importClause) {
        const bindings = statement.importClause.namedBindings;
        const element = bindings && ts.isNamedImports(bindings) ? bindings.elements.find((e) => e.name.text === name) : undefined;
        if (element) return element;
      }
    }
  }
  return null;
}

/**
 * The class names a module writes, each with the node it is written at: in `className`/`class`
 * attributes and properties, assignments to `.className`, `classList.add/toggle/replace`,
 * `setAttribute("class", …)` and `class="…"` inside HTML text. A name whose end is computed is
 * kept as a prefix (`{ name: "qv-x--", prefix: true }`).
 */
function classesWritten(source, resolveImport) {
  const found = [];
  /** While a call to a local helper is followed: what it passes for each of the helper's parameters. */
  const passed = new Map();

  /** A module-level `export const NAME` of another module, for a class kept in a shared constant. */
  const exported = (specifier, name) => {
    const other = resolveImport(specifier);
    if (!other) return null;
    for (const statement of other.statements) {
      if (!ts.isVariableStatement(statement) || !statement.modifiers?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)) continue;
      const found = statement.declarationList.declarations.find((d) => ts.isIdentifier(d.name) && d.name.text === name);
      if (found) return found;
    }
    return null;
  };

  /** Every expression a declared name can hold: its initial value, later assignments and pushes. */
  const valuesOf = (declaration) => {
    if (ts.isImportSpecifier(declaration)) {
      const specifier = declaration.parent.parent.parent.moduleSpecifier.text;
      const target = exported(specifier, (declaration.propertyName ?? declaration.name).text);
      return target?.initializer ? [target.initializer] : [];
    }
    if (ts.isFunctionDeclaration(declaration)) return [];
    // A helper's parameter, read for the call being followed: what that call passes.
    if (ts.isParameter(declaration)) return passed.get(declaration) ?? [];
    const values = declaration.initializer ? [declaration.initializer] : [];
    if (!ts.isIdentifier(declaration.name)) return values;
    const name = declaration.name.text;
    const scope = declaration.parent.parent.parent;
    const visit = (node) => {
      if (ts.isIdentifier(node) && node.text === name && node !== declaration.name && declarationOf(node) === declaration) {
        const parent = node.parent;
        if (ts.isBinaryExpression(parent) && parent.left === node && /^(?:=|\+=)$/.test(parent.operatorToken.getText())) values.push(parent.right);
        if (ts.isPropertyAccessExpression(parent) && parent.expression === node && /^(?:push|unshift)$/.test(parent.name.text) && ts.isCallExpression(parent.parent)) {
          values.push(...parent.parent.arguments);
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(scope);
    return values;
  };

  /** What a function returns, for a class name a local helper picks. */
  const returnsOf = (fn) => {
    if (!fn.body) return [];
    if (!ts.isBlock(fn.body)) return [fn.body];
    const values = [];
    const visit = (node) => {
      if (node !== fn && isFunctionLike(node)) return;
      if (ts.isReturnStatement(node) && node.expression) values.push(node.expression);
      ts.forEachChild(node, visit);
    };
    visit(fn.body);
    return values;
  };

  const functionOf = (declaration) => {
    if (!declaration) return null;
    if (ts.isFunctionDeclaration(declaration)) return declaration;
    const init = ts.isVariableDeclaration(declaration) ? unwrap(declaration.initializer) : undefined;
    return init && (ts.isArrowFunction(init) || ts.isFunctionExpression(init)) ? init : null;
  };

  /** The finite set of texts an expression can be, or null when one of them isn't known here. */
  const literals = (expr, seen) => {
    expr = unwrap(expr);
    if (!expr || seen.has(expr)) return null;
    seen = new Set(seen).add(expr);
    if (ts.isStringLiteralLike(expr)) return [expr.text];
    if (ts.isConditionalExpression(expr)) {
      const a = literals(expr.whenTrue, seen);
      const b = a && literals(expr.whenFalse, seen);
      return b && [...a, ...b];
    }
    if (ts.isBinaryExpression(expr) && expr.operatorToken.kind === ts.SyntaxKind.AmpersandAmpersandToken) {
      const b = literals(expr.right, seen);
      return b && ["", ...b];
    }
    if (ts.isTemplateExpression(expr) || (ts.isBinaryExpression(expr) && expr.operatorToken.kind === ts.SyntaxKind.PlusToken)) {
      const spelt = spellings(expr, seen);
      return spelt.every((parts) => parts.every((part) => typeof part === "string")) ? spelt.map((parts) => parts.join("")) : null;
    }
    if (ts.isIdentifier(expr)) {
      const declaration = declarationOf(expr);
      if (declaration && ts.isVariableDeclaration(declaration) && declaration.parent.flags & ts.NodeFlags.Const && declaration.initializer) {
        return literals(declaration.initializer, seen);
      }
    }
    return null;
  };

  /** The ways a text built by concatenation is spelt: strings, and holes for the parts not known. */
  const spellings = (expr, seen) => {
    expr = unwrap(expr);
    const join = (left, right) => {
      if (left.length * right.length > MAX_SPELLINGS) return null;
      return left.flatMap((a) => right.map((b) => [...a, ...b]));
    };
    if (ts.isStringLiteralLike(expr)) return [[expr.text]];
    if (ts.isTemplateExpression(expr)) {
      let spelt = [[expr.head.text]];
      for (const span of expr.templateSpans) {
        const texts = literals(span.expression, seen);
        spelt = (texts && join(spelt, texts.map((text) => [text]))) ?? join(spelt, [[{ hole: span.expression }]]);
        spelt = join(spelt, [[span.literal.text]]);
      }
      return spelt;
    }
    if (ts.isBinaryExpression(expr) && expr.operatorToken.kind === ts.SyntaxKind.PlusToken) {
      const left = spellings(expr.left, seen);
      const right = spellings(expr.right, seen);
      return join(left, right) ?? join(left.map(() => [{ hole: expr.right }]).slice(0, 1), right) ?? [[{ hole: expr }]];
    }
    const texts = literals(expr, seen);
    return texts ? texts.map((text) => [text]) : [[{ hole: expr }]];
  };

  /** The class names in texts spelt with holes: a hole that is a whole name is read as an expression. */
  const namesIn = (spelt, at, seen, out) => {
    for (const parts of spelt) {
      const holes = [];
      const text = parts.map((part) => (typeof part === "string" ? part : `\uE000${holes.push(part.hole) - 1}\uE001`)).join("");
      for (const token of text.split(/\s+/).filter(Boolean)) {
        const hole = /^\uE000(\d+)\uE001$/.exec(token);
        if (hole) {
          namesOf(holes[Number(hole[1])], at, seen, out);
          continue;
        }
        const cut = token.indexOf("\uE000");
        const name = cut < 0 ? token : token.slice(0, cut);
        if (CLASS_NAME.test(name)) out.push({ name, prefix: cut >= 0, node: at });
      }
    }
  };

  /** The class names an expression in a class position can hold. */
  const namesOf = (expr, at, seen, out) => {
    expr = unwrap(expr);
    if (!expr || seen.has(expr) || seen.size > 200) return out;
    seen = new Set(seen).add(expr);
    const here = expr.getSourceFile() === source ? expr : at;
    if (ts.isStringLiteralLike(expr) || ts.isTemplateExpression(expr) || (ts.isBinaryExpression(expr) && expr.operatorToken.kind === ts.SyntaxKind.PlusToken)) {
      namesIn(spellings(expr, seen), here, seen, out);
    } else if (ts.isJsxExpression(expr)) {
      namesOf(expr.expression, at, seen, out);
    } else if (ts.isConditionalExpression(expr)) {
      namesOf(expr.whenTrue, at, seen, out);
      namesOf(expr.whenFalse, at, seen, out);
    } else if (ts.isBinaryExpression(expr)) {
      const op = expr.operatorToken.kind;
      if (op !== ts.SyntaxKind.AmpersandAmpersandToken) namesOf(expr.left, at, seen, out);
      if (op === ts.SyntaxKind.AmpersandAmpersandToken || op === ts.SyntaxKind.BarBarToken || op === ts.SyntaxKind.QuestionQuestionToken) {
        namesOf(expr.right, at, seen, out);
      }
    } else if (ts.isArrayLiteralExpression(expr)) {
      for (const element of expr.elements) namesOf(ts.isSpreadElement(element) ? element.expression : element, at, seen, out);
    } else if (ts.isObjectLiteralExpression(expr)) {
      for (const property of expr.properties) {
        if (ts.isPropertyAssignment(property)) namesOf(property.initializer, at, seen, out);
      }
    } else if (ts.isElementAccessExpression(expr)) {
      namesOf(expr.expression, at, seen, out);
    } else if (ts.isPropertyAccessExpression(expr)) {
      // A name picked from a table of them: `TONES.ok`.
      const table = ts.isIdentifier(expr.expression) ? declarationOf(expr.expression) : null;
      const init = table && ts.isVariableDeclaration(table) ? unwrap(table.initializer) : undefined;
      const property = init && ts.isObjectLiteralExpression(init) ? init.properties.find((p) => ts.isPropertyAssignment(p) && keyText(p.name) === expr.name.text) : undefined;
      if (property) namesOf(property.initializer, at, seen, out);
    } else if (ts.isCallExpression(expr)) {
      const callee = unwrap(expr.expression);
      if (ts.isPropertyAccessExpression(callee) && /^(?:join|filter|concat|trim|slice|flat)$/.test(callee.name.text)) {
        namesOf(callee.expression, at, seen, out);
        if (callee.name.text === "concat") for (const arg of expr.arguments) namesOf(arg, at, seen, out);
      } else if (ts.isIdentifier(callee)) {
        const fn = functionOf(declarationOf(callee));
        if (fn && !fn.parameters.some((p) => passed.has(p))) {
          fn.parameters.forEach((p, i) => passed.set(p, p.dotDotDotToken ? expr.arguments.slice(i) : expr.arguments.slice(i, i + 1)));
          for (const value of returnsOf(fn)) namesOf(value, at, seen, out);
          for (const p of fn.parameters) passed.delete(p);
        }
      }
    } else if (ts.isIdentifier(expr)) {
      const declaration = declarationOf(expr);
      if (declaration) for (const value of valuesOf(declaration)) namesOf(value, at, seen, out);
    }
    return out;
  };

  const write = (expr, at = expr) => {
    if (expr) found.push(...namesOf(expr, at, new Set(), []));
  };

  const visit = (node) => {
    if (ts.isJsxAttribute(node) && ts.isIdentifier(node.name) && CLASS_KEY.test(node.name.text) && node.initializer) {
      write(node.initializer);
    } else if (ts.isPropertyAssignment(node) && CLASS_KEY.test(keyText(node.name) ?? "")) {
      write(node.initializer);
    } else if (ts.isShorthandPropertyAssignment(node) && CLASS_KEY.test(node.name.text)) {
      write(node.name);
    } else if (ts.isBindingElement(node) && node.initializer && CLASS_KEY.test(keyText(node.propertyName ?? node.name) ?? "")) {
      write(node.initializer);
    } else if (
      ts.isBinaryExpression(node) &&
      node.operatorToken.kind === ts.SyntaxKind.EqualsToken &&
      ts.isPropertyAccessExpression(node.left) &&
      node.left.name.text === "className"
    ) {
      write(node.right);
    } else if (ts.isCallExpression(node) && ts.isPropertyAccessExpression(node.expression)) {
      const method = node.expression.name.text;
      const target = node.expression.expression;
      if (ts.isPropertyAccessExpression(target) && target.name.text === "classList") {
        if (method === "add") for (const arg of node.arguments) write(arg);
        if (method === "toggle") write(node.arguments[0]);
        if (method === "replace") write(node.arguments[1]);
      } else if (method === "setAttribute" && node.arguments[0] && ts.isStringLiteral(node.arguments[0]) && node.arguments[0].text === "class") {
        write(node.arguments[1]);
      }
    } else if (
      (ts.isStringLiteralLike(node) && node.text.includes("class=")) ||
      (ts.isTemplateExpression(node) && [node.head, ...node.templateSpans.map((span) => span.literal)].some((part) => part.text.includes("class=")))
    ) {
      // HTML written as text: the values of its class attributes.
      for (const parts of spellings(node, new Set())) {
        const holes = [];
        const text = parts.map((part) => (typeof part === "string" ? part : `\uE000${holes.push(part.hole) - 1}\uE001`)).join("");
        for (const [, , value] of text.matchAll(/\bclass=(["'])(.*?)\1/g)) {
          const spelt = [value.split(/(\uE000\d+\uE001)/).map((piece) => {
            const hole = /^\uE000(\d+)\uE001$/.exec(piece);
            return hole ? { hole: holes[Number(hole[1])] } : piece;
          })];
          const out = [];
          namesIn(spelt, node, new Set(), out);
          found.push(...out);
        }
      }
      if (ts.isTemplateExpression(node)) for (const span of node.templateSpans) visit(span.expression);
      return;
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

// ---------------------------------------------------------------------------------------------
// The check

const intersect = (a, b) => (a === null ? new Set(b) : new Set([...a].filter((x) => b.has(x))));

/**
 * Every class a module under `root`/src writes that no stylesheet loaded on every path to the
 * module styles, or that no stylesheet styles at all (unless a hook, `hooks`: reason → names, a
 * name ending in "*" standing for every name it starts).
 * @returns {{ file: string, line: number, name: string, why: string }[]}
 */
export function checkStyles(root, hooks = STYLE_HOOKS) {
  root = resolve(root);
  const rel = (path) => relative(root, path).split("\\").join("/");
  const hookNames = Object.values(hooks).flat();
  const isHook = (name) => hookNames.some((hook) => (hook.endsWith("*") ? name.startsWith(hook.slice(0, -1)) : name === hook));

  /** @type {Map<string, { file: string, css: boolean, statics: string[], lazies: string[], source?: ts.SourceFile, classes?: Set<string> }>} */
  const modules = new Map();
  const sources = new Map();
  const sourceOf = (file) => {
    if (!sources.has(file)) sources.set(file, ts.createSourceFile(file, readFileSync(file, "utf8"), PARSE, true, scriptKind(file)));
    return sources.get(file);
  };
  const resolveFrom = (from, specifier) => {
    let base;
    if (specifier.startsWith(".")) base = resolve(dirname(from), specifier);
    else if (specifier.startsWith("/")) base = join(root, specifier);
    else if (specifier.endsWith(".css")) base = join(root, "node_modules", specifier);
    else return null;
    for (const path of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
      if (existsSync(path) && statSync(path).isFile() && (CODE.test(path) || path.endsWith(".css"))) return path;
    }
    return null;
  };
  const load = (file) => {
    if (modules.has(file)) return modules.get(file);
    let mod;
    if (file.endsWith(".css")) {
      const sheet = readStylesheet(readFileSync(file, "utf8"));
      mod = { file, css: true, statics: sheet.imports.map((s) => resolveFrom(file, s)).filter(Boolean), lazies: [], classes: sheet.classes };
    } else {
      const source = sourceOf(file);
      const { statics, lazies } = readImports(source);
      const resolveAll = (list) => list.map((s) => resolveFrom(file, s)).filter(Boolean);
      mod = { file, css: false, statics: resolveAll(statics), lazies: resolveAll(lazies), source };
    }
    modules.set(file, mod);
    return mod;
  };

  // Every module the pages reach, through static and lazy imports.
  const entries = pageEntries(root);
  const queue = entries.map((entry) => entry.file).filter((file) => existsSync(file));
  for (let i = 0; i < queue.length; i++) {
    const mod = load(queue[i]);
    for (const next of [...mod.statics, ...mod.lazies]) if (!modules.has(next)) queue.push(next), load(next);
  }

  // Which stylesheets define each class: every sheet under src/ and styles/, and those imported from packages.
  const sheets = new Map();
  for (const file of [...walkFiles(join(root, "src"), (p) => p.endsWith(".css")), ...walkFiles(join(root, "styles"), (p) => p.endsWith(".css"))]) {
    sheets.set(file, load(file).classes);
  }
  for (const mod of modules.values()) if (mod.css) sheets.set(mod.file, mod.classes);
  const definers = new Map();
  for (const [file, classes] of sheets) {
    for (const name of classes) {
      if (!definers.has(name)) definers.set(name, new Set());
      definers.get(name).add(file);
    }
  }

  // Lazy roots, their static closures, and who imports each lazily.
  const rootFiles = new Set(entries.map((entry) => entry.file).filter((file) => modules.has(file)));
  const lazyImporters = new Map();
  for (const mod of modules.values()) {
    for (const target of mod.lazies) {
      rootFiles.add(target);
      if (!lazyImporters.has(target)) lazyImporters.set(target, new Set());
      lazyImporters.get(target).add(mod.file);
    }
  }
  const closureOf = new Map();
  const rootsOf = new Map();
  for (const rootFile of rootFiles) {
    const closure = new Set([rootFile]);
    const stack = [rootFile];
    while (stack.length) for (const next of modules.get(stack.pop()).statics) if (!closure.has(next)) closure.add(next), stack.push(next);
    closureOf.set(rootFile, closure);
    for (const file of closure) {
      if (!rootsOf.has(file)) rootsOf.set(file, new Set());
      rootsOf.get(file).add(rootFile);
    }
  }
  const ownCss = new Map([...closureOf].map(([rootFile, closure]) => [rootFile, new Set([...closure].filter((f) => modules.get(f).css))]));

  // What is loaded when each root draws: the greatest fixed point, from "everything" down.
  const everything = new Set(sheets.keys());
  const loaded = new Map([...rootFiles].map((r) => [r, lazyImporters.has(r) ? everything : ownCss.get(r)]));
  const isEntry = (r) => !lazyImporters.has(r);
  const before = (r) => {
    // What every path to the lazy import of `r` has already loaded.
    let common = null;
    for (const importer of lazyImporters.get(r)) for (const above of rootsOf.get(importer)) common = intersect(common, loaded.get(above));
    return common ?? new Set();
  };
  for (let changed = true; changed; ) {
    changed = false;
    for (const r of rootFiles) {
      if (isEntry(r)) continue;
      const next = new Set([...ownCss.get(r), ...before(r)]);
      if (next.size !== loaded.get(r).size) loaded.set(r, next), (changed = true);
    }
  }

  // Why a sheet set isn't there for a module: the first root drawing it without any of them.
  const describeMissing = (file, wanted) => {
    const lacking = [...rootsOf.get(file)].find((r) => ![...wanted].some((sheet) => loaded.get(r).has(sheet)));
    const sheetsText = [...wanted].map(rel).sort().join(", ");
    if (!lacking) return `styled by ${sheetsText}`;
    if (isEntry(lacking)) return `styled by ${sheetsText}, which ${entries.find((e) => e.file === lacking)?.page ?? rel(lacking)} doesn't load`;
    const via = [...lazyImporters.get(lacking)].find((importer) => [...rootsOf.get(importer)].some((r) => ![...wanted].some((sheet) => loaded.get(r).has(sheet))));
    const where = lacking === file ? "when drawn lazily" : `in the lazy chunk of ${rel(lacking)}`;
    return `styled by ${sheetsText}, which isn't loaded ${where}${via ? ` from ${rel(via)}` : ""}`;
  };

  const findings = [];
  const told = new Set();
  for (const mod of modules.values()) {
    if (mod.css || !rel(mod.file).startsWith("src/")) continue;
    const roots = [...rootsOf.get(mod.file)].map((r) => loaded.get(r));
    // Styled where drawn: every root drawing the module has loaded some sheet that styles it.
    const styledHere = (name) => roots.every((sheets) => [...(definers.get(name) ?? [])].some((sheet) => sheets.has(sheet)));
    const tell = (node, name, why) => {
      if (told.has(`${mod.file}\0${name}`)) return;
      told.add(`${mod.file}\0${name}`);
      const line = node.getSourceFile().getLineAndCharacterOfPosition(node.getStart()).line + 1;
      findings.push({ file: rel(mod.file), line, name, why });
    };
    // A variant ("block--x") that no rule styles by its own name is drawn as its block: fine where
    // a loaded sheet styles the block.
    const judgeVariant = (node, name, shown) => {
      const block = name.slice(0, name.indexOf("--"));
      if (!definers.has(block)) tell(node, shown, "no stylesheet styles it");
      else if (!styledHere(block)) tell(node, shown, `a variant of .${block}, ${describeMissing(mod.file, definers.get(block))}`);
    };
    const written = classesWritten(mod.source, (specifier) => {
      const target = resolveFrom(mod.file, specifier);
      return target && CODE.test(target) ? sourceOf(target) : null;
    });
    for (const { name, prefix, node } of written) {
      if (!prefix) {
        if (definers.has(name)) {
          if (!styledHere(name)) tell(node, name, describeMissing(mod.file, definers.get(name)));
        } else if (!isHook(name)) {
          if (name.indexOf("--") > 0) judgeVariant(node, name, name);
          else tell(node, name, "no stylesheet styles it");
        }
        continue;
      }
      // A name whose end is computed: fine when a loaded sheet styles some name it starts; else a
      // variant of a block (`block--${state}`) is judged by its block, and any other name is
      // judged only when some stylesheet styles names it starts.
      const shown = `${name}*`;
      if (isHook(shown)) continue;
      const starting = [...definers.keys()].filter((defined) => defined.startsWith(name));
      if (starting.some(styledHere)) continue;
      const variant = name.indexOf("--") > 0;
      if (variant && definers.has(name.slice(0, name.indexOf("--")))) judgeVariant(node, name, shown);
      else if (starting.length) tell(node, shown, describeMissing(mod.file, new Set(starting.flatMap((s) => [...definers.get(s)]))));
      else if (variant) tell(node, shown, "no stylesheet styles it");
    }
  }
  return findings.sort((a, b) => a.file.localeCompare(b.file) || a.line - b.line || a.name.localeCompare(b.name));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
  const findings = checkStyles(root);
  for (const { file, line, name, why } of findings) console.log(`${file}:${line}: .${name} — ${why}`);
  if (findings.length) {
    console.log(`\n${findings.length} classes drawn without a stylesheet that styles them (see scripts/styleHooks.mjs for names that are only hooks).`);
    process.exit(1);
  }
  console.log("Every class a module writes is styled by a stylesheet loaded wherever it is drawn.");
}
