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
