/// <reference types="vitest/config" />
import { createHash } from "node:crypto";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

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

// The faces the first screens draw with (see foundation/styles/loadFonts.ts): their Latin files
// are fetched from the page's head, while the script is still being read, instead of after it.
const FIRST_SCREEN_FONT_FILES = [
  /^assets\/geist-latin-wght-normal-[^/]*\.woff2$/,
  /^assets\/fraunces-latin-wght-normal-[^/]*\.woff2$/,
];

function preloadFirstScreenFonts(): Plugin {
  return {
    name: "ombrel-preload-first-screen-fonts",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        const files = Object.keys(context.bundle ?? {});
        const links = FIRST_SCREEN_FONT_FILES.map((pattern) => {
          const file = files.find((name) => pattern.test(name));
          if (!file) throw new Error(`no font file matches ${pattern} for the start page`);
          return {
            tag: "link",
            attrs: {
              rel: "preload",
              href: `/${file}`,
              as: "font",
              type: "font/woff2",
              crossorigin: "",
            },
            injectTo: "head" as const,
          };
        });
        return { html, tags: links };
      },
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), strictPagePolicy(), preloadFirstScreenFonts()],
  define: {
    __OMBREL_SERVICE_ORIGIN__: JSON.stringify(serviceOrigin),
  },
  build: {
    target: "es2022",
    // Fonts and pictures stay files of their own: the policy allows data: URLs,
    // but separate files keep the initial script small.
    assetsInlineLimit: 0,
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
