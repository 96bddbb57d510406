// Figures of the overview dashboard on the large office, measured in the real program through
// WebKitWebDriver:
//   first load: for each of the five panels, from the moment the page has its answer (parsed) to
//               the panel drawn (its ready content in the document and laid out); the slowest panel
//   window switch: the same for the channels and keyword panels after choosing another window
//   service: median time of the five report endpoints over one kept-alive connection
// Usage (run.sh starts the service and WebKitWebDriver):
//   node dashboard.mjs <webdriver url> <program> <service origin> <ca file> <rounds>
import https from "node:https";
import { readFileSync } from "node:fs";

const [webdriver, program, origin, caFile, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 5);
const EMAIL = "maya.chen@ombrel.test";
const PASSWORD = process.env.OMBREL_DEMO_PASSWORD || "ombrel-demo";
const OFFICE_SLUG = "metro-centre";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (n) => `${n.toFixed(1).padStart(7)} ms`;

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
async function waitFor(what, probe, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}
async function click(css) {
  // A page transition may cover the element for a moment: try again until it takes the click.
  const end = Date.now() + 30000;
  for (;;) {
    try {
      const element = await wd("POST", `${s}/element`, {
        using: "css selector",
        value: css,
      });
      await wd("POST", `${s}/element/${Object.values(element)[0]}/click`, {});
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      await sleep(50);
    }
  }
}

try {
  await waitFor(
    "the first page",
    async () => (await run("return document.readyState")) === "complete",
  );

  // Sign in through the bridge as the sign-in screen would, and choose the large office.
  const bridge = (request) =>
    runAsync(
      `const done = arguments[arguments.length - 1];
       // A large body comes as bytes handed over before the answer: catch them here.
       const page = window.__ombrelHostBytes;
       const bytes = {};
       window.__ombrelHostBytes = (id, value) => ((bytes[id] = value), true);
       const decode = (body) =>
         typeof body === "string" ? new TextDecoder().decode(Uint8Array.from(atob(body), (c) => c.charCodeAt(0)))
         : body && bytes[body.hostBytes] ? new TextDecoder().decode(bytes[body.hostBytes]) : "";
       window.webkit.messageHandlers.ombrel.postMessage({ cmd: "api_request", args: { request: arguments[0] } })
         .then((r) => done({ status: r.status, body: decode(r.body) }), (e) => done({ error: String(e) }))
         .finally(() => { window.__ombrelHostBytes = page; });`,
      request,
    );
  const signIn = await bridge({
    method: "POST",
    path: "/api/auth/sign-in/email",
    headers: { "content-type": "application/json" },
    body: {
      kind: "json",
      text: JSON.stringify({ email: EMAIL, password: PASSWORD }),
    },
  });
  if (signIn.status !== 200)
    throw new Error(`sign-in: ${JSON.stringify(signIn)}`);
  const me = JSON.parse(
    (await bridge({ method: "GET", path: "/api/me", headers: {} })).body,
  );
  const office = me.organizations.find((o) => o.slug === OFFICE_SLUG);
  if (!office)
    throw new Error(
      `no office ${OFFICE_SLUG}: was the service seeded with --seed large?`,
    );
  await run(
    `sessionStorage.setItem("crm-active-org-id", arguments[0]); location.replace("/");`,
    office.id,
  );
  await waitFor("the workspace", async () => {
    try {
      return await run(
        `return !!document.querySelector('[data-nav-item="dashboard"]')`,
      );
    } catch {
      return false;
    }
  });

  // Timing hooks. An answer has arrived when the page parses its JSON (told apart by its
  // shape); a panel is drawn when its report is in the document and laid out (layout is forced
  // in the observer, which runs right after React's commit). Frames are not waited for:
  // under Xvfb the engine paces them unevenly, which would measure the X server.
  await run(`
    const bench = (window.__bench = { arrived: {}, drawn: {} });
    const kind = (value) => {
      if (!value || typeof value !== "object" || Array.isArray(value)) return null;
      if (Array.isArray(value.terms)) return "keywords";
      if (Array.isArray(value.issues)) return "issues";
      if (Array.isArray(value.staff)) return "staffers";
      if (Array.isArray(value.buckets)) return "openTotal" in value ? "age" : "channels";
      return null;
    };
    const parse = JSON.parse;
    JSON.parse = function (...args) {
      const value = parse.apply(this, args);
      const panel = kind(value);
      if (panel) window.__bench.arrived[panel] = performance.now();
      return value;
    };
    // A panel is drawn by the first change inside it, once its answer is in, while it shows a
    // report: its state turning ready, the panel mounted ready, or the new report's content
    // replacing the old one (a fast answer, from the host's cache say, may be committed in the
    // same render as the loading state, so the state attribute need not change at all).
    const drawn = (element) => {
      const id = element.getAttribute("data-panel");
      const state = element.getAttribute("data-panel-state");
      if (!id || (state !== "ready" && state !== "empty")) return;
      const b = window.__bench;
      if (b.arrived[id] === undefined || (b.drawn[id] !== undefined && b.drawn[id] >= b.arrived[id])) return;
      void element.getBoundingClientRect();
      b.drawn[id] = performance.now();
    };
    new MutationObserver((records) => {
      for (const r of records) {
        const target = r.target instanceof Element ? r.target : r.target.parentElement;
        const panel = target && target.closest("[data-panel]");
        if (panel) drawn(panel);
        for (const node of r.addedNodes || []) {
          if (node instanceof Element) {
            if (node.hasAttribute("data-panel")) drawn(node);
            node.querySelectorAll("[data-panel]").forEach(drawn);
          }
        }
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`);

  const PANELS = ["channels", "keywords", "age", "issues", "staffers"];
  const collect = async (panels) => {
    let last = null;
    const result = await waitFor("the panels to be drawn", async () => {
      const b = (last = await run("return window.__bench"));
      return panels.every(
        (p) => b.arrived[p] && b.drawn[p] && b.drawn[p] >= b.arrived[p],
      )
        ? b
        : null;
    }).catch(async (error) => {
      const states = await run(
        `return [...document.querySelectorAll("[data-panel]")].map((p) => p.getAttribute("data-panel") + "=" + p.getAttribute("data-panel-state")).join(" ")`,
      );
      throw new Error(`${error.message}: ${JSON.stringify(last)} ${states}`);
    });
    await run("window.__bench.arrived = {}; window.__bench.drawn = {};");
    return Object.fromEntries(
      panels.map((p) => [p, result.drawn[p] - result.arrived[p]]),
    );
  };

  const first = [];
  const switches = [];
  const windows = ["6m", "7d", "8w"];
  for (let round = 0; round < rounds; round += 1) {
    // Fresh answers each round: the host's response cache would otherwise answer.
    await runAsync(`const done = arguments[0];
      window.webkit.messageHandlers.ombrel.postMessage({ cmd: "clear_api_cache", args: {} }).then(() => done(true));`);
    await run("window.__bench.arrived = {}; window.__bench.drawn = {};");
    await click('[data-nav-item="dashboard"]');
    first.push(await collect(PANELS));
    for (const range of windows) {
      await click("[data-window-menu]");
      await click(`[role="menuitemradio"][data-range="${range}"]`);
      switches.push(await collect(["channels", "keywords"]));
    }
    await click('[data-nav-item="contacts"]');
    await waitFor(
      "the contacts screen",
      async () =>
        !(await run(`return !!document.querySelector("[data-panel]")`)),
    );
  }

  console.log(
    `dashboard on ${OFFICE_SLUG} (${rounds} visits, ${switches.length} window switches), answer to drawn panel:`,
  );
  for (const p of PANELS) {
    const xs = first.map((r) => r[p]);
    console.log(
      `  first load, ${p.padEnd(9)} median ${ms(median(xs))}   max ${ms(Math.max(...xs))}`,
    );
  }
  const slowest = first.map((r) => Math.max(...Object.values(r)));
  console.log(
    `  first load, slowest panel median ${ms(median(slowest))}   max ${ms(Math.max(...slowest))}   (target <= 300 ms)`,
  );
  const redraw = switches.map((r) => Math.max(r.channels, r.keywords));
  console.log(
    `  window switch redraw      median ${ms(median(redraw))}   max ${ms(Math.max(...redraw))}   (target <= 100 ms)`,
  );

  // The service's five report endpoints, one kept-alive connection.
  const agent = new https.Agent({
    keepAlive: true,
    maxSockets: 1,
    ca: readFileSync(caFile),
  });
  const request = (method, path, body, cookie) =>
    new Promise((resolve, reject) => {
      const req = https.request(
        new URL(path, origin),
        {
          method,
          agent,
          headers: {
            ...(body ? { "content-type": "application/json" } : {}),
            ...(cookie ? { cookie } : {}),
          },
        },
        (res) => {
          const chunks = [];
          res.on("data", (c) => chunks.push(c));
          res.on("end", () =>
            resolve({
              status: res.statusCode,
              headers: res.headers,
              text: Buffer.concat(chunks).toString(),
            }),
          );
        },
      );
      req.on("error", reject);
      req.end(body ? JSON.stringify(body) : undefined);
    });
  const login = await request("POST", "/api/auth/sign-in/email", {
    email: EMAIL,
    password: PASSWORD,
  });
  const cookie = []
    .concat(login.headers["set-cookie"] || [])
    .map((c) => c.split(";")[0])
    .join("; ");
  const o = `organizationId=${encodeURIComponent(office.id)}`;
  const endpoints = [
    [
      "channels week/8w",
      `/api/crm/dashboard/channels?${o}&bucket=week&range=8w`,
    ],
    ["keywords 8w", `/api/crm/dashboard/keywords?${o}&range=8w`],
    ["open by age", `/api/crm/dashboard/open-by-age?${o}`],
    ["open by issue", `/api/crm/dashboard/open-by-issue?${o}`],
    ["open by staffer", `/api/crm/dashboard/open-by-staffer?${o}`],
  ];
  console.log("service report endpoints, 30 requests each after one warm-up:");
  for (const [name, path] of endpoints) {
    await request("GET", path, null, cookie);
    const times = [];
    for (let i = 0; i < 30; i += 1) {
      const start = performance.now();
      const answer = await request("GET", path, null, cookie);
      times.push(performance.now() - start);
      if (answer.status !== 200) throw new Error(`${path}: ${answer.status}`);
    }
    console.log(
      `  ${name.padEnd(18)} median ${ms(median(times))}   (target <= 50 ms)`,
    );
  }
  agent.destroy();
} finally {
  await wd("DELETE", s).catch(() => {});
}
