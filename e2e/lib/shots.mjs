// Screenshots of the states a flow passes through, for a person to look at: taken only when
// OMBREL_E2E_SCREENSHOTS is set, into the artifacts folder.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export async function screenshot(app, name) {
  if (!process.env.OMBREL_E2E_SCREENSHOTS) return;
  const folder = join(process.env.OMBREL_E2E_ARTIFACTS, "screenshots");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), await app.screenshot(), "base64");
}
