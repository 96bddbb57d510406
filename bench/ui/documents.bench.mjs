// Figures (no assertions): a 25 MiB upload and a 25 MiB download of a case document through
// the real program, each split into its steps, with the longest stall of
//   - the page's main thread: the largest gap between the ticks of a zero-delay loop in the
//     page while the operation runs (a tick cannot run while a task holds the thread);
//   - the window's main thread (the host's GTK thread, which also answers WebDriver): the
//     slowest of back-to-back window-size reads made through WebDriver meanwhile.
// The page does what the UI's transport and download do: the file handed to the host as bytes
// (a POST to the program's own scheme) and named by its id in the form part posted to the host;
// the answer's bytes made a Blob and saved through a temporary object link under the
// document's name.
import { test } from "node:test";
import { Program } from "../../e2e/lib/program.mjs";
import { signInAs } from "../../e2e/lib/flow.mjs";
import {
  officeAccount,
  officesOf,
  ServiceSession,
} from "../../e2e/lib/service.mjs";

const SIZE = 25 * 1024 * 1024;
const ROUNDS = 3;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x) => x.toFixed(0);

// Zero-delay timers, not a MessageChannel: in this web view a channel's message travels through
// another process and waits there while that process is busy (here: taking the bytes), which
// would count that process's work as the page's.
const PROBE = `
  window.__stall = { max: 0, last: performance.now(), on: true };
  const tick = () => {
    const s = window.__stall;
    const now = performance.now();
    s.max = Math.max(s.max, now - s.last);
    s.last = now;
    if (s.on) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);`;

const UPLOAD = `
  const [path, size, done] = arguments;
  (async () => {
    const words = new Uint32Array(size / 4);
    for (let i = 0; i < words.length; i++) words[i] = (i * 2654435761) >>> 0;
    const file = new File([words], "scan.pdf", { type: "application/pdf" });
    ${PROBE}
    await new Promise((r) => setTimeout(r, 50));
    const t0 = performance.now();
    // The file's bytes go to the host as bytes (POSTs to the program's own scheme, in parts of
    // 4 MiB added to the first part's id), and the message names them by that id.
    const PART = 4 * 1024 * 1024;
    let id = null;
    for (let at = 0; at === 0 || at < file.size; at += PART) {
      const buffer = await file.slice(at, at + PART).arrayBuffer();
      const handed = await fetch("app://localhost/host-bytes?size=" + buffer.byteLength +
                                 (id ? "&to=" + id : ""), { method: "POST", body: buffer });
      id = handed.ok ? (await handed.text()).trim() : null;
      if (!id) throw new Error("the host did not take the bytes: " + handed.status);
    }
    const t1 = performance.now();
    const sent = window.webkit.messageHandlers.ombrel.postMessage({ cmd: "api_request", args: {
      request: { method: "POST", path, headers: {}, body: { kind: "form", parts: [
        { kind: "file", name: "file", filename: file.name, type: file.type,
          data: { hostBytes: id } }] } } } });
    const t2 = performance.now();
    const answer = await sent;
    const t3 = performance.now();
    window.__stall.on = false;
    done({ status: answer.status, total: t3 - t0, handOver: t1 - t0, post: t2 - t1,
           wait: t3 - t2, stall: window.__stall.max, record: atob(answer.body) });
  })().catch((e) => done({ error: String(e) }));`;

const DOWNLOAD = `
  const [path, done] = arguments;
  (async () => {
    ${PROBE}
    await new Promise((r) => setTimeout(r, 50));
    // As the UI's bridge does: the body asked for in parts, each part made a Blob as it
    // arrives; a body handed over whole made a Blob 2 MiB a task.
    const handed = new Map();
    const partsById = new Map();
    const previous = window.__ombrelHostBytes;
    window.__ombrelHostBytes = (id, bytes, kind) => {
      if (kind === "drop") return (partsById.delete(id), true);
      if (kind !== "part") return (handed.set(id, bytes), true);
      partsById.set(id, [...(partsById.get(id) ?? []), new Blob([bytes])]);
      return true;
    };
    const t0 = performance.now();
    let answer;
    try {
      answer = await window.webkit.messageHandlers.ombrel.postMessage({ cmd: "api_request",
        args: { request: { method: "GET", path, headers: {} }, bodyInParts: true } });
    } finally {
      window.__ombrelHostBytes = previous;
    }
    const t1 = performance.now();
    await new Promise((r) => setTimeout(r, 0));
    const stallBridge = window.__stall.max;
    window.__stall.max = 0;
    let blob, carrier;
    if (typeof answer.body === "string" || answer.body.hostBytes) {
      carrier = typeof answer.body === "string" ? "Base64 text" : "bytes";
      const body = typeof answer.body === "string"
        ? Uint8Array.from(atob(answer.body), (c) => c.charCodeAt(0))
        : handed.get(answer.body.hostBytes);
      const STEP = 2 * 1024 * 1024;
      const parts = [];
      for (let at = 0; at < body.byteLength; at += STEP) {
        if (at > 0) await new Promise((r) => setTimeout(r, 0));
        parts.push(new Blob([body.subarray(at, at + STEP)]));
      }
      blob = new Blob(parts, { type: "application/pdf" });
    } else {
      carrier = answer.body.count + " parts as it arrived";
      blob = new Blob([new Blob(partsById.get(answer.body.hostParts))], { type: "application/pdf" });
      partsById.delete(answer.body.hostParts);
    }
    const t2 = performance.now();
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = "bench-download.pdf";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    const t3 = performance.now();
    await new Promise((r) => setTimeout(r, 300));
    window.__stall.on = false;
    done({ status: answer.status, size: blob.size, carrier,
           total: t3 - t0, bridge: t1 - t0, blob: t2 - t1, save: t3 - t2,
           stall: Math.max(stallBridge, window.__stall.max),
           stallBridge, stallRest: window.__stall.max });
  })().catch((e) => done({ error: String(e) }));`;

/** Runs `operation` while reading the window size back to back; the slowest read. */
async function withWindowProbe(app, operation) {
  let running = true;
  let slowest = 0;
  const probe = (async () => {
    while (running) {
      const t0 = performance.now();
      await app.driver.manage().window().getRect();
      slowest = Math.max(slowest, performance.now() - t0);
    }
  })();
  try {
    return { result: await operation(), windowStall: slowest };
  } finally {
    running = false;
    await probe;
  }
}

test(
  "25 MiB upload and download through the program",
  { timeout: 600000 },
  async () => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    const app = await Program.start();
    try {
      const [office] = await officesOf(service);
      const query = `organizationId=${encodeURIComponent(office.id)}`;
      const caseId = (
        await service.get(`/api/crm/cases?${query}&status=all`)
      )[0].id;
      await signInAs(app, account);
      await app.driver.manage().setTimeouts({ script: 300000 });
      const uploads = [];
      const downloads = [];
      for (let round = 0; round < ROUNDS; round++) {
        const up = await withWindowProbe(app, () =>
          app.asyncScript(
            UPLOAD,
            `/api/crm/cases/${encodeURIComponent(caseId)}/documents?${query}`,
            SIZE,
          ),
        );
        if (up.result.error || up.result.status !== 201)
          throw new Error(JSON.stringify(up.result).slice(0, 300));
        uploads.push({ ...up.result, windowStall: up.windowStall });
        const id = JSON.parse(up.result.record).id;
        const down = await withWindowProbe(app, () =>
          app.asyncScript(
            DOWNLOAD,
            `/api/crm/documents/${encodeURIComponent(id)}/download?${query}`,
          ),
        );
        if (down.result.error || down.result.size !== SIZE)
          throw new Error(JSON.stringify(down.result));
        downloads.push({ ...down.result, windowStall: down.windowStall });
      }
      const line = (list, key) =>
        `${fmt(median(list.map((x) => x[key])))} [${list.map((x) => fmt(x[key])).join(", ")}]`;
      console.log(
        `# load average: ${(await import("node:fs")).readFileSync("/proc/loadavg", "utf8").trim()}`,
      );
      console.log(
        `25 MiB upload, total until the service's answer (ms, median of ${ROUNDS}): ${line(uploads, "total")}`,
      );
      console.log(
        `  handing the bytes to the host: ${line(uploads, "handOver")}; postMessage call: ${line(uploads, "post")}; waiting for the answer: ${line(uploads, "wait")}`,
      );
      console.log(
        `  longest stall of the page's main thread (target <= 100 ms): ${line(uploads, "stall")}`,
      );
      console.log(
        `  longest stall of the window's main thread (target <= 100 ms): ${line(uploads, "windowStall")}`,
      );
      console.log(
        `25 MiB download, total until the save is handed over (ms, median of ${ROUNDS}; body as ${downloads[0].carrier}): ${line(downloads, "total")}`,
      );
      console.log(
        `  bridge answer: ${line(downloads, "bridge")}; Blob: ${line(downloads, "blob")}; object link clicked: ${line(downloads, "save")}`,
      );
      console.log(
        `  longest stall of the page's main thread (target <= 100 ms): ${line(downloads, "stall")}`,
      );
      console.log(
        `    until the answer: ${line(downloads, "stallBridge")}; Blob and save: ${line(downloads, "stallRest")}`,
      );
      console.log(
        `  longest stall of the window's main thread (target <= 100 ms): ${line(downloads, "windowStall")}`,
      );
    } finally {
      await app.quit();
      await service.signOut();
    }
  },
);
