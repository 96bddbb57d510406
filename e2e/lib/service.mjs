// The flows' own line to the stand-in service: the demo accounts, direct HTTPS calls with a
// session of their own (to compare what the program shows with what the service answers),
// and changes made straight in the service's database.
import { execFileSync, spawn } from "node:child_process";
import { closeSync, existsSync, openSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { requestService, waitUntil } from "./net.mjs";

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the flows through "npm test" (run.mjs)`);
  return value;
}

const connection = () => ({
  serviceUrl: setting("OMBREL_E2E_SERVICE"),
  ca: readFileSync(setting("OMBREL_E2E_CA")),
});

/** The demo accounts as the service lists them: email, password, name, organizations. */
export function demoAccounts() {
  return JSON.parse(readFileSync(setting("OMBREL_E2E_ACCOUNTS"), "utf8"));
}

const offices = (account) => account.organizations.filter((org) => org.slug !== "admin");

/** The first demo account that satisfies `test`; throws naming `what` when none does. */
export function demoAccount(what, test) {
  const found = demoAccounts().find(test);
  if (!found) throw new Error(`the demo data has no account ${what}`);
  return found;
}

/** A staff account with at least `count` riding offices. */
export const officeAccount = (count = 1) =>
  demoAccount(`with ${count} office(s)`, (a) => offices(a).length >= count);

/** The account whose only organizations are the administration one. */
export const adminOnlyAccount = () =>
  demoAccount(
    "without a riding office",
    (a) => a.organizations.length > 0 && offices(a).length === 0,
  );

/**
 * A staff account with an office that the other flows leave alone (the last one in the seed),
 * for flows that change the account itself.
 */
export function spareOfficeAccount() {
  const staff = demoAccounts().filter((a) => offices(a).length > 0);
  const spare = staff.at(-1);
  if (!spare || spare.email === officeAccount(1).email) {
    throw new Error("the demo data has no second staff account with an office");
  }
  return spare;
}

/**
 * The newest password-reset link the service wrote to its outbox for `email`, or null.
 * (The stand-in service "sends" its mail by appending it to a file in its data folder.)
 */
export function resetLinkFor(email) {
  const outbox = join(setting("OMBREL_E2E_DATA_DIR"), "outbox", "password-reset.txt");
  if (!existsSync(outbox)) return null;
  const links = readFileSync(outbox, "utf8")
    .split("\n")
    .filter((line) => line.includes(`To: ${email} `))
    .map((line) => /Link: (\S+)/.exec(line)?.[1])
    .filter(Boolean);
  return links.at(-1) ?? null;
}

/** Opens a service page (a link from a mail) as a browser would: GET, then the page's text. */
export async function openServicePage(link) {
  const url = new URL(link);
  const answer = await requestService(connection(), "GET", url.pathname + url.search);
  return answer;
}

/** Submits a form of a service page as a browser would. */
export function submitServiceForm(path, fields) {
  return requestService(connection(), "POST", path, { form: fields });
}

/** A session of the flow's own at the service, signed in as `account`. */
export class ServiceSession {
  static async signIn(account) {
    const answer = await requestService(connection(), "POST", "/api/auth/sign-in/email", {
      body: { email: account.email, password: account.password },
    });
    if (answer.status !== 200) {
      throw new Error(
        `signing in ${account.email} at the service: ${answer.status} ${answer.text}`,
      );
    }
    const cookies = [].concat(answer.headers["set-cookie"] || []);
    const cookie = cookies.map((c) => c.split(";")[0]).join("; ");
    if (!cookie) throw new Error("the service set no session cookie");
    return new ServiceSession(cookie);
  }

  constructor(cookie) {
    this.cookie = cookie;
  }

  /** GET `path` and its JSON; throws on any status outside 200–299. */
  async get(path) {
    const answer = await requestService(connection(), "GET", path, { cookie: this.cookie });
    if (answer.status < 200 || answer.status > 299 || answer.json === null) {
      throw new Error(`GET ${path}: ${answer.status} ${answer.text.slice(0, 200)}`);
    }
    return answer.json;
  }

  /** POST `body` as JSON to `path`; answers the status and the JSON (null when none). */
  async post(path, body) {
    const answer = await requestService(connection(), "POST", path, { body, cookie: this.cookie });
    return { status: answer.status, json: answer.json };
  }

  async signOut() {
    await requestService(connection(), "POST", "/api/auth/sign-out", {
      body: {},
      cookie: this.cookie,
    });
  }
}

/** The account's offices as the service lists them to the account itself (GET /api/me). */
export async function officesOf(session) {
  const me = await session.get("/api/me");
  return me.organizations.filter((org) => org.slug !== "admin");
}

const sqlText = (value) => `'${String(value).replace(/'/g, "''")}'`;

/** Ends, in the service's database, every session of the account with this e-mail address. */
export function expireSessionsOf(email) {
  execFileSync(
    "sqlite3",
    [
      "-bail",
      setting("OMBREL_E2E_DATABASE"),
      ".timeout 15000",
      `UPDATE sessions SET expires_ms = 0 WHERE user_id IN (SELECT id FROM users WHERE email = ${sqlText(email)});`,
    ],
    { encoding: "utf8" },
  );
}

/** How many live sessions the account has in the service's database. */
export function liveSessionsOf(email) {
  const out = execFileSync(
    "sqlite3",
    [
      "-bail",
      setting("OMBREL_E2E_DATABASE"),
      ".timeout 15000",
      `SELECT count(*) FROM sessions WHERE expires_ms > CAST(strftime('%s','now') AS INTEGER) * 1000 AND user_id IN (SELECT id FROM users WHERE email = ${sqlText(email)});`,
    ],
    { encoding: "utf8" },
  );
  return Number(out.trim());
}

// Stopping and starting the service, for flows that show what the program does while the
// service is down. run.mjs started the first copy; a copy started here lives in the run's
// environment, so the run stops it at its end like everything else it started.
let servicePid = null;
let serviceStopped = false;

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function serviceAnswers() {
  try {
    const answer = await requestService(connection(), "GET", "/api/auth/get-session");
    return answer.status === 200;
  } catch {
    return false;
  }
}

/**
 * Stops the stand-in service at once, as an outage would (SIGKILL: a graceful stop keeps
 * serving open keep-alive connections for up to 30 s), and waits until it is gone.
 */
export async function stopService() {
  // A service started again by an earlier flow file (its own process) left its id in the logs
  // folder; the run's first service is named by the run.
  const pid = servicePid ?? restartedPid() ?? Number(setting("OMBREL_E2E_SERVICE_PID"));
  serviceStopped = true;
  try {
    process.kill(pid, "SIGKILL");
  } catch {
    // gone already
  }
  await waitUntil("the service to stop", 20000, async () => !processAlive(pid));
  if (await serviceAnswers()) throw new Error("the service still answers after it stopped");
}

const restartedPidFile = () => join(setting("OMBREL_E2E_LOGS"), "service.restarted.pid");
function restartedPid() {
  try {
    return Number(readFileSync(restartedPidFile(), "utf8")) || null;
  } catch {
    return null;
  }
}

/** Starts the service again on the same data folder (data and sessions kept); waits for it. */
export async function startService() {
  const [binary, ...args] = JSON.parse(setting("OMBREL_E2E_SERVICE_COMMAND"));
  const log = openSync(join(setting("OMBREL_E2E_LOGS"), "service.log"), "a");
  const child = spawn(binary, args, { stdio: ["ignore", log, log], detached: true });
  closeSync(log);
  child.unref();
  servicePid = child.pid;
  writeFileSync(restartedPidFile(), String(child.pid));
  await waitUntil("the service to answer again", 60000, async () => {
    if (child.exitCode !== null) throw new Error(`the service ended with ${child.exitCode}`);
    return serviceAnswers();
  });
  serviceStopped = false;
}

/** Starts the service again if a flow stopped it (for the flow's clean-up). */
export async function ensureServiceRunning() {
  if (serviceStopped) await startService();
}

/**
 * Adds, straight in the service's database, an office without any case with the account as
 * its admin; answers a function that removes it again.
 */
export function addEmptyOffice(email, name) {
  const id = `org_e2e_${Date.now().toString(36)}`;
  const run = (sql) =>
    execFileSync("sqlite3", ["-bail", setting("OMBREL_E2E_DATABASE"), ".timeout 15000", sql], {
      encoding: "utf8",
    });
  run(
    `INSERT INTO organizations (id, name, slug, riding, sort_order, created_at) VALUES (${sqlText(id)}, ${sqlText(name)}, ${sqlText(id)}, NULL, 9999, strftime('%Y-%m-%dT%H:%M:%fZ','now'));
     INSERT INTO memberships (organization_id, user_id, role, created_at) SELECT ${sqlText(id)}, id, 'admin', strftime('%Y-%m-%dT%H:%M:%fZ','now') FROM users WHERE email = ${sqlText(email)};`,
  );
  return () =>
    run(
      `DELETE FROM memberships WHERE organization_id = ${sqlText(id)}; DELETE FROM organizations WHERE id = ${sqlText(id)};`,
    );
}

/**
 * Puts a fault on the service's answers through its test control (the service runs with
 * --test-faults): `{ method, path, stallMs | malformed | status, forMs, times }`, see
 * service/README.md. Throws when the control refuses it.
 */
export async function addFault(fault) {
  const answer = await requestService(connection(), "POST", "/__test/faults", { body: fault });
  if (answer.status !== 201) {
    throw new Error(
      `the fault control refused ${JSON.stringify(fault)}: ${answer.status} ${answer.text}`,
    );
  }
}

/** Removes every fault and ends every stalled request at once. */
export async function clearFaults() {
  const answer = await requestService(connection(), "DELETE", "/__test/faults");
  if (answer.status !== 200)
    throw new Error(`clearing the faults: ${answer.status} ${answer.text}`);
}

/** The faults still in force (a timed fault drops out when its time is up). */
export async function liveFaults() {
  const answer = await requestService(connection(), "GET", "/__test/faults");
  if (answer.status !== 200) throw new Error(`reading the faults: ${answer.status} ${answer.text}`);
  return answer.json.faults;
}
