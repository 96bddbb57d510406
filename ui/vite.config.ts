/// <reference types="vitest/config" />
import { createHash } from "node:crypto";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { rulesTriedOnEveryElement } from "./tools/everyElementRules";

const serviceOrigin = process.env.OMBREL_SERVICE_ORIGIN?.trim() || "https://localhost:8443";

// The host serves index.html under a content security policy that allows only
// scripts from the app's own origin plus inline scripts whose hashes it knows.
// This plugin refuses a build whose page would need anything else: inline
// styles, style attributes, or inline scripts (their hashes are printed so the
// policy can list them).
function strictPagePolicy(): Plugin {
  return {
    name: "ombrel-strict-page-policy",
    apply: "build",
    enforce: "post",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        if (/<style[\s>]/i.test(html))
          throw new Error("index.html must not carry inline <style> elements");
        if (/\sstyle\s*=/i.test(html))
          throw new Error("index.html must not carry style attributes");
        const inline = [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/gi)];
        for (const [, body] of inline) {
          const digest = createHash("sha256")
            .update(body ?? "")
            .digest("base64");
          this.warn?.(`inline script needs 'sha256-${digest}' in script-src`);
        }
        return html;
      },
    },
  };
}

// Refuses a style sheet with a rule that every element of the page is tried against for its
// place among its siblings (see tools/everyElementRules.ts): with one, anything added at the end
// of any container restyles everything in the element that was last there.
function noSiblingRulesOnEveryElement(): Plugin {
  return {
    name: "ombrel-no-sibling-rules-on-every-element",
    apply: "build",
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== "asset" || !file.fileName.endsWith(".css")) continue;
        const found = rulesTriedOnEveryElement(String(file.source));
        if (found.length > 0) {
          throw new Error(
            `${file.fileName}: rules tried on every element for their siblings: ${found.join(" ")}` +
              " (name the rows' elements instead, as the rows-divided utility does)",
          );
        }
      }
    },
  };
}

// The faces the first screens draw with (see foundation/styles/loadFonts.ts): their Latin files
// travel inside the style sheet as data: URLs, so they are there once the sheet is, with no
// request of their own after the script has started (a preload from the page's head was fetched
// a second time when the face was used). Every other face and picture stays a file of its own.
const FIRST_SCREEN_FONT_FILES = [
  /[\\/]geist-latin-wght-normal\.woff2$/,
  /[\\/]fraunces-latin-wght-normal\.woff2$/,
];

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), strictPagePolicy(), noSiblingRulesOnEveryElement()],
  define: {
    __OMBREL_SERVICE_ORIGIN__: JSON.stringify(serviceOrigin),
  },
  build: {
    target: "es2022",
    // Only the first screen's faces are inlined (above); the policy allows data: URLs for
    // fonts, and separate files keep the initial script and sheet small.
    assetsInlineLimit: (file) => FIRST_SCREEN_FONT_FILES.some((pattern) => pattern.test(file)),
    modulePreload: { polyfill: false },
    cssCodeSplit: true,
    sourcemap: false,
  },
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  preview: {
    host: "127.0.0.1",
    port: 4173,
    strictPort: true,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./test-setup.ts"],
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    css: false,
    restoreMocks: true,
  },
});
