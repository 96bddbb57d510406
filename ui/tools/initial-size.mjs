#!/usr/bin/env node
// Prints the size of the UI's initial JavaScript and CSS (everything index.html
// loads before the first screen shows), raw and compressed with Brotli (quality
// 11) and gzip. Usage: node tools/initial-size.mjs [build output folder]
// Without a folder it reads the newest of the program's build (build/ui-dist,
// written by `make build`) and a plain `npm run build` (ui/dist).
import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const candidates = [resolve(uiDir, "../build/ui-dist"), resolve(uiDir, "dist")];

function builtAt(folder) {
  const page = join(folder, "index.html");
  return existsSync(page) ? statSync(page).mtimeMs : null;
}

function chooseDist() {
  const given = process.argv[2];
  if (given) {
    const folder = resolve(given);
    if (builtAt(folder) === null) {
      console.error(`size: ${given} holds no UI build (no index.html there).`);
      process.exit(1);
    }
    return folder;
  }
  const built = candidates
    .map((folder) => ({ folder, time: builtAt(folder) }))
    .filter((entry) => entry.time !== null)
    .sort((a, b) => b.time - a.time);
  if (built.length === 0) {
    const places = candidates.map((folder) => relative(process.cwd(), folder) || ".").join(", ");
    console.error(
      `size: there is no UI build yet (looked in ${places}).\n` +
        "Build first with `make build` in the top folder or `npm run build` here, " +
        "or name the build output: npm run size -- <folder>",
    );
    process.exit(1);
  }
  return built[0].folder;
}

const dist = chooseDist();
console.log(`UI build: ${relative(process.cwd(), dist) || "."}`);
const html = readFileSync(join(dist, "index.html"), "utf8");

const scripts = [...html.matchAll(/<script[^>]*\bsrc="([^"]+)"/g)].map((m) => m[1]);
const preloads = [...html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g)].map(
  (m) => m[1],
);
const styles = [...html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g)].map(
  (m) => m[1],
);

// Follow the static imports of each initial module: they load before it runs.
const initialJs = new Set();
function visit(url) {
  const path = url.replace(/^\//, "");
  if (initialJs.has(path)) return;
  initialJs.add(path);
  const code = readFileSync(join(dist, path), "utf8");
  for (const m of code.matchAll(
    /(?:^|[;\n}])\s*import\s*(?:[\w{},*\s$]+from\s*)?["'](\.{1,2}\/[^"']+|\/[^"']+)["']/g,
  )) {
    const target = new URL(m[1], `http://x/${path}`).pathname;
    visit(target);
  }
}
for (const url of [...scripts, ...preloads]) visit(url);

function figures(paths) {
  let raw = 0;
  let br = 0;
  let gz = 0;
  for (const path of paths) {
    const bytes = readFileSync(join(dist, path.replace(/^\//, "")));
    raw += bytes.length;
    br += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    gz += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, br, gz };
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
const js = figures([...initialJs]);
const css = figures(styles);
console.log(
  `initial JavaScript (${initialJs.size} file${initialJs.size === 1 ? "" : "s"}): raw ${kb(js.raw)}, gzip ${kb(js.gz)}, brotli ${kb(js.br)}`,
);
for (const path of initialJs) console.log(`  ${path}`);
console.log(
  `initial CSS (${styles.length} file${styles.length === 1 ? "" : "s"}): raw ${kb(css.raw)}, gzip ${kb(css.gz)}, brotli ${kb(css.br)}`,
);
console.log(
  `budget for initial JavaScript after Brotli: 250 KiB (${((js.br / (250 * 1024)) * 100).toFixed(0)}% used)`,
);
