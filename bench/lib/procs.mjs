// Reading the process table and a process's memory from /proc, for the benchmarks that watch
// the program's processes.
import { readFileSync, readdirSync } from "node:fs";

/** Every process now: pid → { comm, ppid }. */
export function processTable() {
  const table = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      table.set(Number(name), { comm, ppid });
    } catch {
      // ended meanwhile
    }
  }
  return table;
}

/** A process's private memory (Private_Clean + Private_Dirty) and Pss in KiB; throws when gone. */
export function memoryKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kib = (key) =>
    Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
  return { priv: kib("Private_Clean") + kib("Private_Dirty"), pss: kib("Pss") };
}

/**
 * The memory a process holds of its own, in KiB (Private_Dirty + Swap), or null when it is gone.
 * Unlike the private figure it leaves out clean pages of mapped files (the engine's code, mostly):
 * those count as private only while no other process maps them, so the private figure of one
 * program steps by tens of MB when another WebKit program starts or ends beside it.
 */
export function heldKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kib = (key) =>
      Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    return kib("Private_Dirty") + kib("Swap");
  } catch {
    return null;
  }
}

/** A process's private memory in KiB, or null when it is gone. */
export function privateKiB(pid) {
  try {
    return memoryKiB(pid).priv;
  } catch {
    return null;
  }
}

export function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  } catch {
    return [];
  }
}

/** The host of this run: the `ombrel` process started with this run's runtime folder. */
export function findHost() {
  const marker = `XDG_RUNTIME_DIR=${process.env.XDG_RUNTIME_DIR}`;
  for (const [pid, p] of processTable()) {
    if (p.comm !== "ombrel") continue;
    try {
      const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (env.includes(marker)) return pid;
    } catch {
      // not ours to read, or gone
    }
  }
  return null;
}

/**
 * The host's web process: a WebKitWebProcess below the host that is not the bwrap wrapper the
 * sandbox starts it in (the largest, should there be more than one).
 */
export function findWeb(host) {
  const table = processTable();
  const below = (pid) => {
    for (let p = table.get(pid); p; p = table.get(p.ppid)) {
      if (p.ppid === host) return true;
    }
    return false;
  };
  const found = [];
  for (const [pid, p] of table) {
    if (!p.comm.startsWith("WebKitWebProces") || !below(pid)) continue;
    if (commandLine(pid).some((arg) => /(^|\/)bwrap$/.test(arg))) continue;
    const memory = privateKiB(pid);
    if (memory !== null) found.push({ pid, memory });
  }
  found.sort((a, b) => b.memory - a.memory);
  return found[0]?.pid ?? null;
}
