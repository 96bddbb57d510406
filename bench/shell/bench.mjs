// Figures of the running program, measured through WebKitWebDriver:
//   start: process start to the page's first script, median of 5 starts (automated window), and
//          process start to the first service request (release start, no automation): the
//          session look-up, which the host sends as the page loads (the page's own is a cache hit)
//   bridge: round trip of an api_request answered from the response cache
//   blob: one 25 MiB response from a local service through api_request into a page Blob
//   memory: private memory of the host and web processes after load, and after 200 bridged
//           1 MiB responses
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

const [webdriver, program, , serviceLog] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function wd(method, path, body) {
  const response = await fetch(webdriver + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok)
    throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

async function startSession() {
  const session = await wd("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        browserName: "Ombrel",
        "webkitgtk:browserOptions": { binary: program, args: ["--automation"] },
        timeouts: { script: 120000 },
      },
    },
  });
  const s = `/session/${session.sessionId}`;
  const run = (script, ...args) =>
    wd("POST", `${s}/execute/sync`, { script, args });
  const runAsync = (script, ...args) =>
    wd("POST", `${s}/execute/async`, { script, args });
  for (let i = 0; i < 200; i++) {
    if (
      (await wd("GET", `${s}/url`)) === "app://localhost/index.html" &&
      (await run("return document.readyState")) === "complete"
    ) {
      break;
    }
    await sleep(25);
  }
  return { s, run, runAsync, close: () => wd("DELETE", s) };
}

// Processes: pid -> { ppid, args, start (ms since the epoch) }.
function processes() {
  const ticks = 100;
  const boot =
    Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]) * 1000;
  const table = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const args = readFileSync(`/proc/${name}/cmdline`, "utf8")
        .split("\0")
        .join(" ")
        .trim();
      table.set(Number(name), {
        ppid: Number(fields[1]),
        args,
        start: boot + (Number(fields[19]) / ticks) * 1000,
      });
    } catch {
      // ended meanwhile
    }
  }
  return table;
}

function programProcess() {
  const table = processes();
  const host = [...table].filter(([, p]) =>
    p.args.startsWith(`${program} --automation`),
  );
  if (host.length !== 1)
    throw new Error(`found ${host.length} program processes`);
  const [hostPid, info] = host[0];
  const descends = (pid) => {
    for (let p = table.get(pid); p; p = table.get(p.ppid))
      if (p.ppid === hostPid) return true;
    return false;
  };
  const web = [...table].filter(
    ([pid, p]) => p.args.includes("WebKitWebProcess") && descends(pid),
  );
  return { hostPid, start: info.start, webPids: web.map(([pid]) => pid) };
}

function privateMiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kib = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(rollup)[1]);
  return (kib("Private_Clean") + kib("Private_Dirty")) / 1024;
}

const fmt = (x, digits = 1) => x.toFixed(digits);
console.log(
  `load average at start: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`,
);

// --- start-up -------------------------------------------------------------------------------
// The automated window is created when the WebDriver session asks for it, so the figure holds
// the session hand-shake; it is split at the page's navigation start.
const starts = [];
const toNavigation = [];
for (let i = 0; i < 5; i++) {
  const session = await startSession();
  const { start } = programProcess();
  const [origin, firstScript] = await session.run(
    "const nav = performance.getEntriesByType('navigation')[0];" +
      "return [performance.timeOrigin, nav.domInteractive];",
  );
  starts.push(origin + firstScript - start);
  toNavigation.push(origin - start);
  await session.close();
  await sleep(300);
}
const list = (xs) => xs.map((x) => fmt(x, 0)).join(", ");
console.log(
  `process start to first script (ms, median of 5): ${fmt(median(starts), 0)}  [${list(starts)}]`,
);
console.log(
  `  of which process start to navigation start, WebDriver hand-shake included: ${fmt(median(toNavigation), 0)}  [${list(toNavigation)}]`,
);

// A release start (no automation): the window opens at once; the first request, the session
// look-up the host sends ahead of the page, shows up in the service's log.
const firstRequests = [];
for (let i = 0; i < 5; i++) {
  const seen = readFileSync(serviceLog, "utf8")
    .split("\n")
    .filter(Boolean).length;
  const started = Date.now();
  const child = spawn(program, [], { stdio: "ignore" });
  let first = null;
  while (first === null && Date.now() - started < 20000) {
    await sleep(10);
    const line = readFileSync(serviceLog, "utf8").split("\n").filter(Boolean)[
      seen
    ];
    if (line) first = Number(line.split(" ")[0]);
  }
  child.kill("SIGTERM");
  await new Promise((resolve) => child.once("exit", resolve));
  if (first === null) break;
  firstRequests.push(first - started);
  await sleep(300);
}
console.log(
  firstRequests.length
    ? `release start to the first service request, the session look-up (ms, median of ${firstRequests.length}): ${fmt(median(firstRequests), 0)}  [${list(firstRequests)}]`
    : "release start to the first service request: none within 20 s",
);

const session = await startSession();
const { hostPid, webPids } = programProcess();
const memory = () => ({
  host: privateMiB(hostPid),
  web: webPids.reduce((sum, pid) => sum + privateMiB(pid), 0),
});
const loaded = memory();

// --- cached round trip ----------------------------------------------------------------------
// The page's clock has a coarse resolution: each figure is the mean of a batch of 100 calls.
const roundTrip = await session.runAsync(`
  const done = arguments[0];
  const post = (m) => window.webkit.messageHandlers.ombrel.postMessage(m);
  const message = { cmd: 'api_request', args: { request: { method: 'GET', path: '/api/me' } } };
  (async () => {
    await post(message);
    const batches = [];
    for (let b = 0; b < 7; b++) {
      const t0 = performance.now();
      for (let i = 0; i < 100; i++) await post(message);
      batches.push((performance.now() - t0) / 100);
    }
    batches.sort((a, b) => a - b);
    done({ median: batches[3], min: batches[0], max: batches[6] });
  })().catch((e) => done({ error: String(e) }));`);
if (roundTrip.error) throw new Error(roundTrip.error);
console.log(
  `cached api_request round trip (ms, median of 7 batch means): ${fmt(roundTrip.median, 3)}  [${fmt(roundTrip.min, 3)} .. ${fmt(roundTrip.max, 3)}]`,
);

// --- 25 MiB into a Blob ---------------------------------------------------------------------
// The page takes the body the way the UI's bridge module does for a download: it asks for the
// body in parts, makes each part a Blob as it arrives while the host still reads the rest, and
// makes the Blob of those parts when the answer comes (or, for a body handed over whole, a Blob of
// the bytes; without the web process extension, of the Base64 text decoded).
const blob = await session.runAsync(`
  const done = arguments[0];
  const handed = new Map();
  const parts = new Map();
  window.__ombrelHostBytes = (id, bytes, kind) => {
    if (kind === 'drop') return (parts.delete(id), true);
    if (kind === 'part') {
      const list = parts.get(id) ?? [];
      list.push(new Blob([bytes]));
      parts.set(id, list);
      return true;
    }
    handed.set(id, bytes);
    return true;
  };
  (async () => {
    const times = [], firstPart = [];
    let carrier = '';
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      let first = null;
      const seen = window.__ombrelHostBytes;
      window.__ombrelHostBytes = (...a) => (first ??= performance.now() - t0, seen(...a));
      const r = await window.webkit.messageHandlers.ombrel.postMessage({ cmd: 'api_request',
        args: { request: { method: 'GET', path: '/bytes/download?kib=25600&i=' + i },
                bodyInParts: true } });
      window.__ombrelHostBytes = seen;
      let b;
      if (typeof r.body === 'string') {
        carrier = 'Base64 text';
        b = new Blob([Uint8Array.fromBase64(r.body)]);
      } else if (r.body.hostParts) {
        carrier = r.body.count + ' parts';
        b = new Blob(parts.get(r.body.hostParts));
        parts.delete(r.body.hostParts);
      } else {
        carrier = 'bytes';
        b = new Blob([handed.get(r.body.hostBytes)]);
        handed.delete(r.body.hostBytes);
      }
      if (b.size !== 25 * 1024 * 1024) throw new Error('size ' + b.size);
      times.push(performance.now() - t0);
      firstPart.push(first ?? NaN);
    }
    // The floor: the same Blob made from 25 MiB already in the page.
    const alone = [];
    const held = new Uint8Array(25 * 1024 * 1024).map((_, i) => i & 255);
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      const b = new Blob([held]);
      if (b.size !== held.length) throw new Error('size ' + b.size);
      alone.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    firstPart.sort((a, b) => a - b);
    alone.sort((a, b) => a - b);
    done({ median: times[2], all: times, first: firstPart[2], carrier, alone: alone[2],
           aloneAll: alone });
  })().catch((e) => done({ error: String(e) }));`);
if (blob.error) throw new Error(blob.error);
console.log(
  `25 MiB response into a Blob (ms, median of 5): ${fmt(blob.median, 0)}  [${blob.all.map((x) => fmt(x, 0)).join(", ")}]`,
);
console.log(
  `  carried as ${blob.carrier}; the first bytes in the page after (ms, median): ${fmt(blob.first, 0)}`,
);
console.log(
  `  new Blob of 25 MiB already in the page (the floor, median of 5): ${fmt(blob.alone, 0)}  [${blob.aloneAll.map((x) => fmt(x, 0)).join(", ")}]`,
);
console.log(
  `  ratio to the floor: ${fmt(blob.median / blob.alone, 2)}  (target <= 1.25)`,
);

// --- 25 MiB upload -----------------------------------------------------------------------------
// A form with one 25 MiB file through api_request, until the service's answer is back: the file
// handed to the host as bytes first (a POST to the program's own scheme), as the UI does.
const upload = await session.runAsync(`
  const done = arguments[0];
  const file = new File([new Uint8Array(25 * 1024 * 1024).fill(120)], 'scan.pdf', { type: 'application/pdf' });
  (async () => {
    const times = [], handing = [];
    for (let i = 0; i < 3; i++) {
      const t0 = performance.now();
      const buffer = await file.arrayBuffer();
      const handed = await fetch('app://localhost/host-bytes?size=' + buffer.byteLength, { method: 'POST', body: buffer });
      const id = (await handed.text()).trim();
      if (!handed.ok) throw new Error('hand-over ' + handed.status);
      handing.push(performance.now() - t0);
      await window.webkit.messageHandlers.ombrel.postMessage({ cmd: 'api_request', args: { request: {
        method: 'POST', path: '/upload', body: { kind: 'form', parts: [
          { kind: 'file', name: 'file', filename: 'scan.pdf', type: 'application/pdf', data: { hostBytes: id } }] } } } });
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    handing.sort((a, b) => a - b);
    done({ median: times[1], all: times, handing: handing[1] });
  })().catch((e) => done({ error: String(e) }));`);
if (upload.error) throw new Error(upload.error);
console.log(
  `25 MiB upload through api_request (ms, median of 3): ${fmt(upload.median, 0)}  [${upload.all.map((x) => fmt(x, 0)).join(", ")}]`,
);
console.log(
  `  of which handing the bytes to the host: ${fmt(upload.handing, 0)}`,
);

// --- memory ---------------------------------------------------------------------------------
const before = memory();
const many = await session.runAsync(`
  const done = arguments[0];
  const handed = new Map();
  window.__ombrelHostBytes = (id, bytes) => (handed.set(id, bytes), true);
  (async () => {
    for (let i = 0; i < 200; i++) {
      const r = await window.webkit.messageHandlers.ombrel.postMessage({ cmd: 'api_request',
        args: { request: { method: 'GET', path: '/bytes/download?kib=1024&i=' + i } } });
      if (r.status !== 200) throw new Error('status ' + r.status);
      if (typeof r.body !== 'string') handed.delete(r.body.hostBytes);
    }
    done(true);
  })().catch((e) => done(String(e)));`);
if (many !== true) throw new Error(many);
await sleep(2000);
const after = memory();
console.log(
  `private memory after load (MiB): host ${fmt(loaded.host)}, web ${fmt(loaded.web)}`,
);
console.log(
  `private memory before / after 200 bridged 1 MiB responses (MiB): host ${fmt(before.host)} -> ${fmt(after.host)} (${fmt(after.host - before.host)}), web ${fmt(before.web)} -> ${fmt(after.web)} (${fmt(after.web - before.web)})`,
);
await session.close();
