// Runs the end-to-end suite: starts its own X server, D-Bus session, stand-in service (fresh
// data folder, demo seed, TLS) and WebKitWebDriver, with HOME and the XDG folders in a
// temporary folder, runs the flows with Node's test runner, and stops everything it started by
// process id, also when a flow fails or the run is interrupted.
//
//   OMBREL_E2E_BUILD=/abs/build-e2e node run.mjs [test files...]
//
// The build must be an automation build (-DOMBREL_AUTOMATION=ON); its service origin decides
// the port the service listens on.
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
  openSync,
  closeSync,
} from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { waitUntil, requestService } from "./lib/net.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, "..");

function fail(message) {
  console.error(`e2e: ${message}`);
  process.exit(1);
}

const build = resolve(process.env.OMBREL_E2E_BUILD || join(top, "build-e2e"));
const program = join(build, "ombrel");
const serviceBinary = join(build, "ombrel-service");
const tls = resolve(process.env.OMBREL_E2E_TLS || join(top, ".state", "tls"));
for (const file of [program, serviceBinary]) {
  if (!existsSync(file)) fail(`${file} is missing: build it first with "make build-e2e"`);
}
for (const file of ["ca.pem", "server.pem", "server-key.pem"]) {
  if (!existsSync(join(tls, file))) fail(`${join(tls, file)} is missing: run "make setup" first`);
}

// The service origin is compiled into the program; the service must listen on its port.
function buildSetting(name) {
  const cache = join(build, "CMakeCache.txt");
  if (!existsSync(cache)) return null;
  const line = readFileSync(cache, "utf8")
    .split("\n")
    .find((l) => l.startsWith(`${name}:`));
  return line ? line.slice(line.indexOf("=") + 1).trim() : null;
}
if (buildSetting("OMBREL_AUTOMATION") !== "ON") {
  fail(`${build} is not an automation build (configure it with -DOMBREL_AUTOMATION=ON)`);
}
const origin = new URL(buildSetting("OMBREL_SERVICE_ORIGIN") || "https://localhost:8443");
const servicePort = Number(origin.port || 443);

// Free means nothing answers there. A trial listen would also count the closed connections of an
// earlier run that wait out their TIME-WAIT, which the service's own listen does not mind.
function portIsFree(port) {
  return new Promise((done) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      done(false);
    });
    socket.once("error", () => done(true));
  });
}
function freePort() {
  return new Promise((done, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

if (!(await portIsFree(servicePort))) {
  fail(
    `port ${servicePort} (the service origin ${origin.origin} of this build) is in use; ` +
      "stop whatever listens there and run again",
  );
}

// Temporary HOME and XDG folders: the program writes its URL-scheme registration there.
const tmp = mkdtempSync(join(tmpdir(), "ombrel-e2e-"));
const dirs = {
  HOME: join(tmp, "home"),
  XDG_CONFIG_HOME: join(tmp, "config"),
  XDG_DATA_HOME: join(tmp, "data"),
  XDG_CACHE_HOME: join(tmp, "cache"),
  XDG_STATE_HOME: join(tmp, "state"),
  XDG_RUNTIME_DIR: join(tmp, "run"),
};
for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
mkdirSync(join(dirs.XDG_DATA_HOME, "applications"), { recursive: true });

// The desktop's mail program, as the program sees it: a handler of "mailto:" links that writes
// down each link it is asked to open, so flows can tell what the program handed over.
const mailLog = join(tmp, "mail-opened.txt");
const mailHandler = join(tmp, "mail-handler.sh");
writeFileSync(mailHandler, `#!/bin/sh\nprintf '%s\\n' "$1" >>'${mailLog}'\n`, { mode: 0o755 });
writeFileSync(
  join(dirs.XDG_DATA_HOME, "applications", "e2e-mail.desktop"),
  `[Desktop Entry]\nType=Application\nName=E2E mail\nExec=${mailHandler} %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n`,
);
writeFileSync(
  join(dirs.XDG_CONFIG_HOME, "mimeapps.list"),
  "[Default Applications]\nx-scheme-handler/mailto=e2e-mail.desktop\n",
);
const dataDir = join(tmp, "service-data");
const logs = join(tmp, "logs");
mkdirSync(logs);

// The page's language comes from LANG (read as a name even where that locale is not
// installed), so dates and numbers show the same way on every machine.
const env = { ...process.env, ...dirs, NO_AT_BRIDGE: "1", LANG: "en_US.UTF-8" };
delete env.WAYLAND_DISPLAY;
delete env.DBUS_SESSION_BUS_ADDRESS;
delete env.SESSION_MANAGER;

// Everything started here, newest last; stopped in reverse order by process id.
const started = [];
function logFile(name) {
  return openSync(join(logs, name), "a");
}
function start(name, command, args, options = {}) {
  const out = options.stdio ? null : logFile(`${name}.log`);
  const child = spawn(command, args, { env, stdio: options.stdio || ["ignore", out, out] });
  // The child holds its own copies of the log descriptors.
  for (const fd of options.stdio || [out]) if (typeof fd === "number") closeSync(fd);
  child.on("error", (error) => console.error(`e2e: ${name}: ${error.message}`));
  started.push({ name, child });
  return child;
}

// Children of a process, read from /proc (the programs WebKitWebDriver launched).
function childrenOf(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid) found.push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return found;
}
function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Processes started on the run's behalf that left the tree (services D-Bus activated on the
// private bus, such as the portals), known by the run's own runtime folder in their environment.
function runProcesses() {
  const marker = `XDG_RUNTIME_DIR=${dirs.XDG_RUNTIME_DIR}`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(marker)) {
        found.push(Number(entry));
      }
    } catch {
      // not ours to read, or ended meanwhile
    }
  }
  return found;
}

async function terminate(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // gone already
    }
  }
  const end = Date.now() + 5000;
  while (pids.some(alive) && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone already
    }
  }
}

const mountedInRun = () =>
  readFileSync("/proc/self/mounts", "utf8")
    .split("\n")
    .some((line) => (line.split(" ")[1] || "").startsWith(`${tmp}/`));

let stopped = null;
/** Stops every process the run started, once; later calls wait for the same stop. */
function stopAll() {
  stopped ??= (async () => {
    for (const { child } of [...started].reverse()) {
      if (child.exitCode !== null || child.signalCode !== null || !child.pid) continue;
      // Whatever WebKitWebDriver still runs (a program left by a flow that broke off) goes too.
      await terminate([...childrenOf(child.pid), child.pid]);
    }
    await terminate(runProcesses());
    // The document portal's mount goes away with the portal.
    const end = Date.now() + 5000;
    while (mountedInRun() && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  })();
  return stopped;
}

function removeTemporaryFolder() {
  try {
    rmSync(tmp, { recursive: true, force: true });
  } catch (error) {
    console.error(`e2e: could not remove ${tmp}: ${error.message}`);
  }
}

let exitCode = 1;
let interrupted = false;
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, async () => {
    interrupted = true;
    await stopAll();
    removeTemporaryFolder();
    process.exit(130);
  });
}

async function readLine(stream, what, timeoutMs = 20000) {
  let text = "";
  const timer = setTimeout(
    () => stream.destroy(new Error(`timed out waiting for ${what}`)),
    timeoutMs,
  );
  try {
    for await (const chunk of stream) {
      text += chunk.toString();
      const newline = text.indexOf("\n");
      if (newline >= 0) return text.slice(0, newline).trim();
    }
  } finally {
    clearTimeout(timer);
  }
  throw new Error(`${what}: no output`);
}

const begun = Date.now();
try {
  // X server: it picks a free display and reports it on descriptor 3.
  const xvfb = start(
    "xvfb",
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
    {
      stdio: ["ignore", "ignore", logFile("xvfb.log"), "pipe"],
    },
  );
  const display = await readLine(xvfb.stdio[3], "the X display");
  env.DISPLAY = `:${display}`;

  // Private D-Bus session: the program's single instance lives on it.
  const bus = start("dbus", "dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", logFile("dbus.log")],
  });
  env.DBUS_SESSION_BUS_ADDRESS = await readLine(bus.stdout, "the D-Bus address");

  // The stand-in service with a fresh data folder and the demo seed.
  const serviceArgs = [
    "--data-dir",
    dataDir,
    "--listen",
    `127.0.0.1:${servicePort}`,
    "--seed",
    "demo",
    "--tls-cert",
    join(tls, "server.pem"),
    "--tls-key",
    join(tls, "server-key.pem"),
    "--password-hash",
    "min",
    // The fault control (POST/DELETE /__test/faults) the fault flows use; only here.
    "--test-faults",
  ];
  const service = start("service", serviceBinary, serviceArgs);
  const serviceUrl = `https://127.0.0.1:${servicePort}`;
  const ca = readFileSync(join(tls, "ca.pem"));
  await waitUntil("the service to answer", 60000, async () => {
    const service = started.find((s) => s.name === "service").child;
    if (service.exitCode !== null) throw new Error(`the service ended with ${service.exitCode}`);
    try {
      const answer = await requestService({ serviceUrl, ca }, "GET", "/api/auth/get-session");
      return answer.status === 200;
    } catch {
      return false;
    }
  });
  const accounts = spawnSync(serviceBinary, ["demo-accounts", "--data-dir", dataDir], {
    env,
    encoding: "utf8",
  });
  if (accounts.status !== 0) throw new Error(`demo-accounts: ${accounts.stderr}`);
  const accountsFile = join(tmp, "demo-accounts.json");
  writeFileSync(accountsFile, accounts.stdout);

  // WebKitWebDriver, which starts the program for every WebDriver session.
  const webdriverPort = await freePort();
  start("webdriver", "WebKitWebDriver", [`--port=${webdriverPort}`, "--host=127.0.0.1"]);
  const webdriverUrl = `http://127.0.0.1:${webdriverPort}`;
  await waitUntil("WebKitWebDriver to answer", 20000, async () => {
    try {
      return (await fetch(`${webdriverUrl}/status`)).ok;
    } catch {
      return false;
    }
  });

  const files = process.argv.slice(2);
  const tests = files.length
    ? files
    : readdirSync(join(here, "flows"))
        .filter((f) => f.endsWith(".test.mjs"))
        .sort()
        .map((f) => join("flows", f));
  const runner = spawn(process.execPath, ["--test", "--test-concurrency=1", ...tests], {
    cwd: here,
    stdio: "inherit",
    env: {
      ...env,
      OMBREL_E2E_WEBDRIVER: webdriverUrl,
      OMBREL_E2E_PROGRAM: program,
      OMBREL_E2E_SERVICE: serviceUrl,
      // A flow may stop the service and start it again (lib/service.mjs, stopService).
      OMBREL_E2E_SERVICE_PID: String(service.pid),
      OMBREL_E2E_SERVICE_COMMAND: JSON.stringify([serviceBinary, ...serviceArgs]),
      OMBREL_E2E_LOGS: logs,
      OMBREL_E2E_ORIGIN: origin.origin,
      OMBREL_E2E_CA: join(tls, "ca.pem"),
      OMBREL_E2E_DATA_DIR: dataDir,
      OMBREL_E2E_DATABASE: join(dataDir, "casework.db"),
      OMBREL_E2E_ACCOUNTS: accountsFile,
      OMBREL_E2E_ARTIFACTS: join(here, "artifacts"),
      OMBREL_E2E_MAIL_LOG: mailLog,
    },
  });
  started.push({ name: "tests", child: runner });
  const [code] = await once(runner, "exit");
  exitCode = code ?? 1;
} catch (error) {
  console.error(`e2e: ${error.message}`);
  exitCode = 1;
} finally {
  await stopAll();
  if (exitCode !== 0 && !interrupted) {
    // Keep the logs of the helpers beside the screenshots of the failed flows.
    const keep = join(here, "artifacts", "logs");
    mkdirSync(keep, { recursive: true });
    for (const name of readdirSync(logs)) copyFileSync(join(logs, name), join(keep, name));
    console.error(`e2e: logs of the service, WebKitWebDriver and the X server are in ${keep}`);
  }
  removeTemporaryFolder();
  console.log(`# e2e run time ${((Date.now() - begun) / 1000).toFixed(1)} s`);
}
process.exit(interrupted ? 130 : exitCode);
