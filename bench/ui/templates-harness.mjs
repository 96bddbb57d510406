// The composer harness as script text, built with ui's Vite when it is missing or older than
// its sources (ui/settings, ui/foundation, this folder). Used by the composer flow and the
// templates benchmark, which inject it into the running program.
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "../../e2e/lib/program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, "../..");

function newest(dir) {
  let latest = 0;
  for (const name of readdirSync(dir)) {
    if (name === "node_modules") continue;
    const full = join(dir, name);
    const info = statSync(full);
    latest = Math.max(latest, info.isDirectory() ? newest(full) : info.mtimeMs);
  }
  return latest;
}

/** The harness script for the program built in `build` (a build tree such as build-e2e). */
export function templatesHarnessSource(build) {
  const out = join(build, "harness");
  const file = join(out, "templates-harness.js");
  const sources = Math.max(
    newest(join(top, "ui", "settings")),
    newest(join(top, "ui", "foundation")),
    newest(here),
  );
  if (!existsSync(file) || statSync(file).mtimeMs < sources) {
    const vite = join(top, "ui", "node_modules", ".bin", "vite");
    const result = spawnSync(
      vite,
      ["build", "--config", join(here, "templates-harness.config.mjs")],
      {
        cwd: join(top, "ui"),
        env: { ...process.env, OMBREL_HARNESS_OUT: out },
        encoding: "utf8",
      },
    );
    if (result.status !== 0)
      throw new Error(`building the composer harness: ${result.stderr}`);
  }
  return readFileSync(file, "utf8");
}

/**
 * Clicks the harness's text area (the composer's body unless `selector` says otherwise) with
 * the pointer, and waits until it has the focus.
 */
export async function clickBody(
  app,
  selector = '#ombrel-harness textarea[aria-label="Reply message"]',
) {
  await app.waitForTransitions();
  const body = await app.find(By.css(selector), "the harness's text area");
  await app.driver
    .actions({ async: true })
    .move({ origin: body })
    .click()
    .perform();
  await app.waitFor("the focus in the text area", () =>
    app.script(
      "return document.activeElement === document.querySelector(arguments[0]);",
      selector,
    ),
  );
  return body;
}
