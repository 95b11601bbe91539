/**
 * The code-block languages of messages and of the composer's code blocks:
 * an id, the label people see, the highlighter grammar and the names that
 * also select the row. Exactly these grammars are ever highlighted.
 */
export interface CodeLanguage {
  id: string;
  label: string;
  grammar: string;
  aliases: readonly string[];
}

export const CODE_LANGUAGES: readonly CodeLanguage[] = [
  { id: "", label: "Plain text", grammar: "plaintext", aliases: ["text", "txt", "plain", "plaintext"] },
  { id: "ts", label: "TypeScript", grammar: "typescript", aliases: ["typescript", "tsx", "mts", "cts"] },
  { id: "js", label: "JavaScript", grammar: "javascript", aliases: ["javascript", "jsx", "mjs", "cjs"] },
  { id: "python", label: "Python", grammar: "python", aliases: ["py"] },
  { id: "go", label: "Go", grammar: "go", aliases: ["golang"] },
  { id: "rust", label: "Rust", grammar: "rust", aliases: ["rs"] },
  { id: "sql", label: "SQL", grammar: "sql", aliases: ["postgres", "postgresql", "psql", "mysql", "sqlite"] },
  { id: "json", label: "JSON", grammar: "json", aliases: ["jsonc", "json5"] },
  { id: "yaml", label: "YAML", grammar: "yaml", aliases: ["yml"] },
  { id: "sh", label: "Shell", grammar: "bash", aliases: ["bash", "shell", "zsh", "console", "terminal"] },
  { id: "html", label: "HTML", grammar: "xml", aliases: ["xml", "svg", "xhtml"] },
  { id: "css", label: "CSS", grammar: "css", aliases: ["scss", "less"] },
  { id: "md", label: "Markdown", grammar: "markdown", aliases: ["markdown", "mdx"] },
  { id: "diff", label: "Diff", grammar: "diff", aliases: ["patch"] },
  { id: "java", label: "Java", grammar: "java", aliases: ["jsp"] },
  { id: "kotlin", label: "Kotlin", grammar: "kotlin", aliases: ["kt", "kts"] },
  { id: "swift", label: "Swift", grammar: "swift", aliases: [] },
  { id: "c", label: "C", grammar: "c", aliases: ["h"] },
  { id: "cpp", label: "C++", grammar: "cpp", aliases: ["c++", "cc", "hpp", "cxx"] },
  { id: "csharp", label: "C#", grammar: "csharp", aliases: ["cs", "c#", "dotnet"] },
  { id: "ruby", label: "Ruby", grammar: "ruby", aliases: ["rb"] },
  { id: "php", label: "PHP", grammar: "php", aliases: [] },
  { id: "dockerfile", label: "Dockerfile", grammar: "dockerfile", aliases: ["docker"] },
  { id: "toml", label: "TOML / INI", grammar: "ini", aliases: ["ini", "cfg", "conf", "editorconfig"] },
];

/** The row whose id or alias is the trimmed, lower-cased name; nothing for an empty name. */
export function findCodeLanguage(name: string | null | undefined): CodeLanguage | undefined {
  const key = (name ?? "").trim().toLowerCase();
  if (!key) return undefined;
  return CODE_LANGUAGES.find((row) => row.id === key || row.aliases.includes(key));
}

/** The row that highlights with the given grammar. */
export function languageForGrammar(grammar: string | undefined): CodeLanguage | undefined {
  if (!grammar) return undefined;
  return CODE_LANGUAGES.find((row) => row.grammar === grammar);
}
