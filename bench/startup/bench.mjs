// Start-up and idle memory of the program beside the floor (a bare GtkWindow with a sandboxed
// WebKitWebView showing a small page), started in turn, pairs alternating. Both report their
// moments on standard error as "ombrel-bench <mark> <microseconds since the epoch>":
//   mapped    the window is mapped
//   script    the page's first own script runs (the program: its UI module, all imports evaluated)
//   form      the first frame with the sign-in form has been drawn
//   complete  the picture and the faces in use are in, and a frame with them has been drawn
// Ten seconds after "form", the private memory (Private_Clean + Private_Dirty, and Pss) of the
// host, its web process(es) and its network process is read from /proc/<pid>/smaps_rollup.
// Usage: node bench.mjs <program> <floor program> [pairs]
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { memoryKiB, processTable } from "../lib/procs.mjs";

const [program, floor, pairsArg] = process.argv.slice(2);
const pairs = Number(pairsArg || 9);
const idleMs = Number(process.env.OMBREL_BENCH_IDLE_MS || 10000);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => performance.timeOrigin + performance.now();
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

function descendants(root) {
  const table = processTable();
  const found = [];
  for (const [pid] of table) {
    for (let p = table.get(pid); p; p = table.get(p.ppid)) {
      if (p.ppid === root) {
        found.push({ pid, comm: table.get(pid).comm });
        break;
      }
    }
  }
  return found;
}

function kindOf(comm) {
  if (comm.startsWith("WebKitWebProces")) return "web";
  if (comm.startsWith("WebKitNetworkPr")) return "network";
  return "other";
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function startOnce(binary) {
  const env = { ...process.env, OMBREL_BENCH_MARKS: "1" };
  const marks = {};
  const other = [];
  const started = now();
  const child = spawn(binary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let buffered = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => {
    buffered += chunk;
    let nl;
    while ((nl = buffered.indexOf("\n")) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      const m = /^ombrel-bench ([a-z-]+) (\d+)$/.exec(line);
      if (m) {
        if (!(m[1] in marks)) marks[m[1]] = Number(m[2]) / 1000 - started;
      } else if (line.trim()) {
        other.push(line);
      }
    }
  });
  let exited = false;
  child.once("exit", () => (exited = true));
  const deadline = started + 30000;
  while (
    !("complete" in marks && "form" in marks && "mapped" in marks) &&
    now() < deadline
  ) {
    if (exited) break;
    await sleep(5);
  }
  let memory = null;
  if (!exited && "form" in marks) {
    const wait = started + marks.form + idleMs - now();
    if (wait > 0) await sleep(wait);
    memory = {
      host: { priv: 0, pss: 0 },
      web: { priv: 0, pss: 0 },
      network: { priv: 0, pss: 0 },
    };
    memory.other = { priv: 0, pss: 0 };
    for (const [kind, pid] of [
      ["host", child.pid],
      ...descendants(child.pid).map((p) => [kindOf(p.comm), p.pid]),
    ]) {
      try {
        const m = memoryKiB(pid);
        memory[kind].priv += m.priv;
        memory[kind].pss += m.pss;
      } catch {
        // ended meanwhile
      }
    }
  }
  const family = descendants(child.pid).map((p) => p.pid);
  if (!exited) {
    child.kill("SIGTERM");
    await new Promise((resolve) =>
      exited ? resolve() : child.once("exit", resolve),
    );
  }
  // The web and network processes end when the host is gone; wait for them, so no run shares
  // the machine with the last one's processes.
  const gone = now() + 5000;
  while (family.some(alive) && now() < gone) await sleep(20);
  for (const pid of family.filter(alive)) process.kill(pid, "SIGKILL");
  if (!("form" in marks) || !("complete" in marks)) {
    throw new Error(
      `${binary}: no start-up marks (${JSON.stringify(marks)})\n${other.join("\n")}`,
    );
  }
  return { marks, memory };
}

const runs = { program: [], floor: [] };
console.log(
  `load average at start: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`,
);
// One start of each first, not counted: it fills the page cache.
await startOnce(floor);
await startOnce(program);
for (let i = 0; i < pairs; i++) {
  runs.floor.push(await startOnce(floor));
  await sleep(300);
  runs.program.push(await startOnce(program));
  await sleep(300);
}

const fmt = (x, digits = 0) => (Number.isFinite(x) ? x.toFixed(digits) : "—");
const pad = (text, width) => String(text).padStart(width);
const rows = [];
const time = (label, mark, target) => {
  const p = median(runs.program.map((r) => r.marks[mark]));
  const f = median(runs.floor.map((r) => r.marks[mark]));
  rows.push([label, fmt(p / 1000, 2), fmt(f / 1000, 2), fmt(p / f, 2), target]);
};
time("start to window mapped (s)", "mapped", "");
time("start to first script (s)", "script", "");
time("start to sign-in form painted (s)", "form", "≤ 1.2");
time("start to window complete (s)", "complete", "≤ 1.4");
const mem = (label, pick, target) => {
  const p = median(runs.program.map((r) => pick(r.memory) / 1024));
  const f = median(runs.floor.map((r) => pick(r.memory) / 1024));
  rows.push([label, fmt(p, 1), fmt(f, 1), fmt(p / f, 2), target]);
};
rows.push([
  `idle memory, ${idleMs / 1000} s after the form (MiB)`,
  "",
  "",
  "",
  "",
]);
mem("  host, private", (m) => m.host.priv, "");
mem("  web process, private", (m) => m.web.priv, "");
mem("  network process, private", (m) => m.network.priv, "");
mem(
  "  host + web + network, private",
  (m) => m.host.priv + m.web.priv + m.network.priv,
  "≤ 1.15",
);
mem(
  "  host + web + network, Pss",
  (m) => m.host.pss + m.web.pss + m.network.pss,
  "",
);
mem("  sandbox helpers (bwrap, D-Bus proxy), Pss", (m) => m.other.pss, "");

console.log(`\nstart-up, program against the floor, medians of ${pairs} pairs`);
console.log(
  `${"".padEnd(44)}${pad("program", 9)}${pad("floor", 9)}${pad("ratio", 8)}${pad("target", 9)}`,
);
for (const [label, p, f, r, t] of rows) {
  console.log(
    `${label.padEnd(44)}${pad(p, 9)}${pad(f, 9)}${pad(r, 8)}${pad(t, 9)}`,
  );
}
const list = (who, mark) => runs[who].map((r) => fmt(r.marks[mark])).join(", ");
console.log("\nruns (ms from start)");
const seen = new Set([...runs.program, ...runs.floor].flatMap((r) => Object.keys(r.marks)));
const named = ["mapped", "script", "form", "complete"];
for (const mark of [...named, ...[...seen].filter((m) => !named.includes(m))]) {
  console.log(`  ${mark.padEnd(9)} program: ${list("program", mark)}`);
  console.log(`  ${"".padEnd(9)} floor:   ${list("floor", mark)}`);
}
