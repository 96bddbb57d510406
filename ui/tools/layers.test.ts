// Imports point one way: the application shell (app/) may import every subsystem; a subsystem
// (casework, people, insights, settings) imports foundation, and another subsystem only through
// that subsystem's public index; foundation imports no subsystem and not the shell.
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const uiRoot = path.resolve(__dirname, "..");
const subsystems = ["casework", "people", "insights", "settings"] as const;
const folders = ["app", "foundation", ...subsystems] as const;
type Folder = (typeof folders)[number];

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx)$/.test(name) ? [full] : [];
  });
}

function folderOf(file: string): Folder | null {
  const top = path.relative(uiRoot, file).split(path.sep)[0];
  return (folders as readonly string[]).includes(top ?? "") ? (top as Folder) : null;
}

const importPattern =
  /(?:\bfrom\s*|\bimport\s*\(\s*|\bvi\.mock\(\s*|^\s*import\s+)["'](\.{1,2}\/[^"']+)["']/gm;

/** Every relative import of a file, resolved to a path inside ui/. */
export function relativeImports(file: string, source: string): string[] {
  return [...source.matchAll(importPattern)].map((m) => path.resolve(path.dirname(file), m[1]!));
}

/** Why an import from `from` to `target` breaks the direction, or null when it is allowed. */
export function layerViolation(from: string, target: string): string | null {
  const a = folderOf(from);
  const b = folderOf(target);
  if (a === null || b === null || a === b) return null;
  if (a === "app") return null;
  if (b === "app") return `${a} must not import the application shell`;
  if (a === "foundation") return `foundation must not import ${b}`;
  if (b === "foundation") return null;
  // A subsystem reaching into another: only that subsystem's public index.
  const rest = path.relative(path.join(uiRoot, b), target).split(path.sep);
  const isIndex = rest.length === 1 && (rest[0] === "index" || rest[0] === "index.ts");
  return isIndex ? null : `${a} may import ${b} only through ${b}/index.ts`;
}

describe("import directions", () => {
  it.each([
    ["app/routes.tsx", "casework/board/CaseBoard", null],
    ["casework/x.ts", "foundation/ui/states", null],
    ["casework/x.ts", "settings/index", null],
    [
      "casework/x.ts",
      "settings/templates/composer",
      "casework may import settings only through settings/index.ts",
    ],
    ["foundation/x.ts", "casework/records/caseItem", "foundation must not import casework"],
    ["people/x.ts", "app/workspace/Sidebar", "people must not import the application shell"],
  ])("%s -> %s", (from, to, expected) => {
    expect(layerViolation(path.join(uiRoot, from), path.join(uiRoot, to))).toBe(expected);
  });

  it("holds for every source file", () => {
    const problems: string[] = [];
    for (const folder of folders) {
      const dir = path.join(uiRoot, folder);
      let files: string[] = [];
      try {
        files = sourceFiles(dir);
      } catch {
        continue;
      }
      for (const file of files) {
        for (const target of relativeImports(file, readFileSync(file, "utf8"))) {
          const why = layerViolation(file, target);
          if (why)
            problems.push(
              `${path.relative(uiRoot, file)} imports ${path.relative(uiRoot, target)}: ${why}`,
            );
        }
      }
    }
    expect(problems).toEqual([]);
  });
});
