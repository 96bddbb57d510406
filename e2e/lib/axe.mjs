// Accessibility check of what the program shows right now: axe-core runs inside the page (its
// source is handed over through WebDriver's script command, which the page's content policy
// does not govern) and the flow fails on any violation of impact "serious" or "critical".
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const BLOCKING = new Set(["serious", "critical"]);

/** Runs axe-core on the page (or on `selector` only) and returns every violation. */
export async function axeViolations(app, { selector = null, disableRules = [] } = {}) {
  // Colours are judged as drawn: a fade still under way (the frame's dimmed column coming back
  // after a navigation, a popover popping in) would read as too little contrast.
  await app.waitFor("the page's fades to end", () =>
    app.script(
      `return document.getAnimations().every((a) =>
         a.playState !== "running" || !Number.isFinite(a.effect?.getComputedTiming().endTime));`,
    ),
  );
  const loaded = await app.driver.executeScript("return typeof window.axe === 'object'");
  if (!loaded) await app.driver.executeScript(`${axeSource}\n;return true;`);
  const result = await app.driver.executeAsyncScript(
    `const [selector, disabled, done] = arguments;
     const rules = Object.fromEntries(disabled.map((id) => [id, { enabled: false }]));
     window.axe
       .run(selector ? document.querySelector(selector) : document, { rules, resultTypes: ["violations"] })
       .then((r) => done(JSON.stringify(r.violations)), (e) => done(JSON.stringify({ error: String(e) })));`,
    selector,
    disableRules,
  );
  const parsed = JSON.parse(result);
  if (parsed && !Array.isArray(parsed)) throw new Error(`axe-core failed: ${parsed.error}`);
  return parsed;
}

/** One line per violation: rule, impact, help text and the first few offending elements. */
export function describeViolations(violations) {
  return violations
    .map(
      (v) =>
        `${v.impact} ${v.id}: ${v.help}\n` +
        v.nodes
          .slice(0, 5)
          .map((n) => `    ${n.target.join(" ")} — ${n.failureSummary?.split("\n").join(" ")}`)
          .join("\n"),
    )
    .join("\n");
}

/**
 * Fails when the page (or `selector`) has a violation of impact "serious" or "critical".
 * `what` names the state checked, for the message.
 */
export async function expectAccessible(app, what, options = {}) {
  const blocking = (await axeViolations(app, options)).filter((v) => BLOCKING.has(v.impact));
  assert.equal(
    blocking.length,
    0,
    `accessibility violations on ${what}:\n${describeViolations(blocking)}`,
  );
}
