// Builds templates-harness.tsx into one classic script (no imports), for injection into the
// running program. Run with ui's Vite: ui/node_modules/.bin/vite build --config <this file>.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, "../../ui");
const modules = join(ui, "node_modules");
const outDir =
  process.env.OMBREL_HARNESS_OUT ||
  join(resolve(here, "../.."), "build-e2e", "harness");

export default {
  root: ui,
  logLevel: "warn",
  publicDir: false,
  resolve: {
    alias: [
      {
        find: /^react-dom(\/.*)?$/,
        replacement: `${join(modules, "react-dom")}$1`,
      },
      { find: /^react(\/.*)?$/, replacement: `${join(modules, "react")}$1` },
      { find: /^lucide-react$/, replacement: join(modules, "lucide-react") },
    ],
  },
  define: {
    "process.env.NODE_ENV": JSON.stringify("production"),
    __OMBREL_SERVICE_ORIGIN__: JSON.stringify("https://localhost"),
  },
  esbuild: { jsx: "automatic" },
  build: {
    outDir,
    emptyOutDir: true,
    target: "es2022",
    minify: true,
    lib: {
      entry: join(here, "templates-harness.tsx"),
      name: "OmbrelTemplatesHarness",
      formats: ["iife"],
      fileName: () => "templates-harness.js",
    },
  },
};
