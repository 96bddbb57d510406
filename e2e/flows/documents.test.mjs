// Case documents through the real program: the bytes of a 24 MiB file go up to a case through
// the command bridge as the UI's transport sends them, come down again, and are saved by the
// host into the download folder under the document's name (a second copy beside the first,
// never over it); names that hold a path are saved as plain names inside that folder. A
// Download button left a few pixels below the window's bottom edge comes into view by Tab, with
// its focus ring, and is clicked by the harness's pointer click.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  By,
  byText,
  casePage,
  cases,
  flow,
  resizeWindow,
  signInAs,
  workspace,
} from "../lib/flow.mjs";
import { Key } from "../lib/program.mjs";
import { officeAccount, officesOf, ServiceSession } from "../lib/service.mjs";

const downloads = () => join(process.env.HOME, "Downloads");
const digest = (bytes) => createHash("sha256").update(bytes).digest("hex");

// In the page: a file of `size` pseudo-random bytes, sent the way the UI's transport sends a
// form (the file's bytes as Base64 in a "file" part), answering the status, the service's
// record and the SHA-256 of the bytes.
const UPLOAD = `
  const [path, size, name, done] = arguments;
  (async () => {
    const words = new Uint32Array(Math.ceil(size / 4));
    let x = 2463534242;
    for (let i = 0; i < words.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x >>> 0; }
    const file = new File([new Uint8Array(words.buffer, 0, size)], name);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const hash = [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))]
      .map((b) => b.toString(16).padStart(2, "0")).join("");
    let binary = "";
    for (let at = 0; at < bytes.length; at += 32768)
      binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 32768));
    const answer = await window.webkit.messageHandlers.ombrel.postMessage({ cmd: "api_request", args: {
      request: { method: "POST", path, headers: {}, body: { kind: "form", parts: [
        { kind: "file", name: "file", filename: file.name, type: file.type, data: btoa(binary) }] } } } });
    done({ status: answer.status, record: atob(typeof answer.body === "string" ? answer.body : ""), hash });
  })().catch((e) => done({ error: String(e) }));`;

// In the page: the download as the UI makes it — the body through the bridge, asked for in parts
// (each made a Blob as it arrives), then a temporary object link with the document's name,
// clicked.
const DOWNLOAD = `
  const [path, filename, done] = arguments;
  (async () => {
    const handed = new Map();
    const parts = [];
    const previous = window.__ombrelHostBytes;
    window.__ombrelHostBytes = (id, bytes, kind) => {
      if (kind === "part") parts.push(new Blob([bytes]));
      else if (kind === "drop") parts.length = 0;
      else handed.set(id, bytes);
      return true;
    };
    let answer;
    try {
      answer = await window.webkit.messageHandlers.ombrel.postMessage({ cmd: "api_request",
        args: { request: { method: "GET", path, headers: {} }, bodyInParts: true } });
    } finally {
      window.__ombrelHostBytes = previous;
    }
    let blob;
    if (typeof answer.body === "string") {
      blob = new Blob([Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))]);
    } else if (answer.body.hostParts) {
      if (parts.length !== answer.body.count) throw new Error("parts " + parts.length);
      blob = new Blob(parts);
    } else {
      blob = new Blob([handed.get(answer.body.hostBytes)]);
    }
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = filename;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    done({ status: answer.status, size: blob.size, parts: parts.length });
  })().catch((e) => done({ error: String(e) }));`;

/** Waits until the download folder holds `name` with `size` bytes and nothing is in flight. */
async function downloaded(app, name, size) {
  const path = join(downloads(), name);
  await app.waitFor(
    `${name} in the download folder`,
    async () => {
      if (!existsSync(path) || statSync(path).size !== size) return false;
      return !readdirSync(downloads()).some(
        (f) => f.endsWith(".wkdownload") || f.endsWith(".part"),
      );
    },
    60000,
  );
  return readFileSync(path);
}

flow(
  "a 24 MiB document goes up and comes down byte for byte into the download folder",
  async (app) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    try {
      const [office] = await officesOf(service);
      const query = `organizationId=${encodeURIComponent(office.id)}`;
      const cases = await service.get(`/api/crm/cases?${query}&status=all`);
      const caseId = cases[0].id;
      await signInAs(app, account);

      const size = 24 * 1024 * 1024;
      const name = `scan ${Date.now().toString(36)}.bin`;
      const up = await app.asyncScript(
        UPLOAD,
        `/api/crm/cases/${encodeURIComponent(caseId)}/documents?${query}`,
        size,
        name,
      );
      assert.equal(up.error, undefined, up.error);
      assert.equal(up.status, 201);
      const record = JSON.parse(up.record);
      const detail = await service.get(`/api/crm/cases/${encodeURIComponent(caseId)}?${query}`);
      const listed = detail.documents.find((d) => d.id === record.id);
      assert.equal(listed.filename, name);
      assert.equal(listed.sizeBytes, size);

      const path = `/api/crm/documents/${encodeURIComponent(record.id)}/download?${query}`;
      for (const [round, saved] of [
        [1, name],
        [2, name.replace(/\.bin$/, " (1).bin")],
      ]) {
        const down = await app.asyncScript(DOWNLOAD, path, listed.filename);
        assert.equal(down.error, undefined, down.error);
        assert.equal(down.status, 200, `download ${round}`);
        assert.equal(down.parts, 12, `download ${round} came in 2 MiB parts as it arrived`);
        const bytes = await downloaded(app, saved, size);
        assert.equal(digest(bytes), up.hash, `the bytes of download ${round}`);
      }

      // A document name that holds a path is saved under a plain name inside the folder.
      for (const [given, plain] of [
        ["../escape.txt", "escape.txt"],
        ["a/b.txt", "b.txt"],
      ]) {
        const down = await app.asyncScript(DOWNLOAD, path, given);
        assert.equal(down.status, 200);
        await downloaded(app, plain, size);
      }
      assert.equal(existsSync(join(downloads(), "..", "escape.txt")), false);
    } finally {
      await service.signOut();
    }
  },
);

const downloadButton = (name) => By.css(`button[aria-label="Download ${name}"]`);

// The page reserves room for its sticky header when it scrolls something into view
// (scroll-padding-top). A control that ends up a few pixels below the window's bottom edge must
// still come into view: by Tab with its focus ring, and before a pointer click.
flow("a Download button just below the fold is reached by Tab and by a click", async (app) => {
  const account = officeAccount(1);
  await signInAs(app, account);
  await resizeWindow(app, 1600, 1000);
  await app.click(workspace.navItem("cases"), "All cases");
  await app.waitForPath("/dashboard/cases");
  await app.click(cases.rows, "the first case's row");
  await app.waitFor("the case page", async () =>
    (await app.path()).startsWith("/dashboard/cases/"),
  );
  await app.click(casePage.tab("Documents"), "the Documents tab");
  await app.find(byText("Drop files here, or browse"), "the drop zone");

  // Files go up until the newest one is listed well below the fold.
  const stamp = Date.now().toString(36);
  const topOf = (name) =>
    app.script(
      "return document.querySelector(arguments[0]).getBoundingClientRect().top",
      `button[aria-label="Download ${name}"]`,
    );
  let name;
  let path;
  for (let n = 1; ; n++) {
    name = `fold-${stamp}-${n}.txt`;
    path = join(process.env.HOME, name);
    writeFileSync(path, `Page ${n} of a letter.\n`.repeat(40));
    await (await app.driver.findElement(casePage.picker)).sendKeys(path);
    await app.find(downloadButton(name), `the Download button of ${name}`);
    const [top, height] = [await topOf(name), await app.script("return innerHeight")];
    if (top > height + 100) break;
    assert.ok(n < 20, "twenty files never reached below the fold");
  }

  // The page scrolled so that the button's top lies 5 pixels below the window's bottom edge:
  // set by the page's scroll position, since WebKitWebDriver's wheel actions scroll by each
  // action's delta less the one before it.
  const belowTheFold = async () => {
    const top = await app.script(
      `const box = () => document.querySelector(arguments[0]).getBoundingClientRect();
       scrollBy(0, Math.round(box().top - innerHeight - 5));
       return box().top;`,
      `button[aria-label="Download ${name}"]`,
    );
    const height = await app.script("return innerHeight");
    assert.ok(
      top > height && top < height + 20,
      `the button's top at ${top} in a ${height}-pixel window`,
    );
  };
  const inView = (button) =>
    app.script(
      `const r = arguments[0].getBoundingClientRect();
       const header = document.querySelector("main header").getBoundingClientRect();
       return r.top >= header.bottom && r.bottom <= innerHeight;`,
      button,
    );

  await belowTheFold();
  const button = await app.click(downloadButton(name), `Download ${name}`);
  assert.equal(await inView(button), true, "the clicked button is in view");
  const saved = join(downloads(), name);
  await downloaded(app, name, statSync(path).size);
  assert.equal(readFileSync(saved, "utf8"), readFileSync(path, "utf8"));

  // Tab to the button above it (a click does not focus a button in this engine), the page put
  // back with the button below the fold, and Tab once more: the page brings the button in, with
  // its focus ring.
  const [last, above] = await app.script(
    `const labels = [...document.querySelectorAll(arguments[0])].map((b) => b.getAttribute("aria-label"));
     return labels.slice(-2).reverse();`,
    'ul[aria-label="Documents"] button[aria-label^="Download "]',
  );
  assert.equal(last, `Download ${name}`, "the newest document is listed last");
  const focused = () => app.script("return document.activeElement.getAttribute('aria-label')");
  for (let presses = 0; (await focused()) !== above; presses++) {
    assert.ok(presses < 300, `Tab never reached ${above}`);
    await app.driver.actions().sendKeys(Key.TAB).perform();
  }
  await belowTheFold();
  await app.driver.actions().sendKeys(Key.TAB).perform();
  await app.waitFor("the focus on the button", () =>
    app.script("return document.activeElement === arguments[0]", button),
  );
  assert.equal(
    await app.script("return arguments[0].matches(':focus-visible')", button),
    true,
    "the focus ring shows",
  );
  assert.equal(await inView(button), true, "the focused button is in view");
  // Its ring too (2 px wide, 2 px off the box).
  assert.ok(
    await app.script(
      "return arguments[0].getBoundingClientRect().bottom + 4 <= innerHeight",
      button,
    ),
    "the focus ring is in view",
  );
});
