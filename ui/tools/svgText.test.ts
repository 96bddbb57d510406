// Words on a drawing are page text laid over it (insights/dashboard/ChartFrame.tsx), never svg
// <text>: every chart writes its words one way, scaled with the drawing by container units.
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const uiRoot = path.resolve(__dirname, "..");

function screens(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    if (name === "node_modules" || name === "tools") return [];
    if (statSync(full).isDirectory()) return screens(full);
    return name.endsWith(".tsx") && !name.includes(".test.") ? [full] : [];
  });
}

const svgText = /<(text|tspan|textPath)[\s>/]/;

describe("drawings", () => {
  it.each([
    ["<text x={1}>7</text>", true],
    ["<tspan>7</tspan>", true],
    ["<textarea rows={3} />", false],
    ["<title>Email: 3</title>", false],
  ])("%s is svg text: %s", (source, expected) => {
    expect(svgText.test(source)).toBe(expected);
  });

  it("hold no svg text in any screen", () => {
    const offenders = screens(uiRoot).filter((file) => svgText.test(readFileSync(file, "utf8")));
    expect(offenders.map((file) => path.relative(uiRoot, file))).toEqual([]);
  });
});
