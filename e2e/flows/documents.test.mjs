// Case documents through the real program: the bytes of a 24 MiB file go up to a case through
// the command bridge as the UI's transport sends them, come down again, and are saved by the
// host into the download folder under the document's name (a second copy beside the first,
// never over it); names that hold a path are saved as plain names inside that folder.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { flow, signInAs } from "../lib/flow.mjs";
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
