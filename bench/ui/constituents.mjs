// Figures of the constituent screens on the large office, measured in the real program through
// WebKitWebDriver:
//   directory search: from the last keystroke of a search (real key input into the box) to the
//                     matching rows in the document and laid out; the 200 ms wait after the
//                     last keystroke is part of it. Also from the page's answer to the rows.
//   profile:          from the answer of a constituent's 500-entry activity feed (parsed) to the
//                     activity tab holding its first entries, laid out (the feed holds only the
//                     days in and near the window).
// Usage (constituents.sh starts the service and WebKitWebDriver):
//   node constituents.mjs <webdriver url> <program> <service origin> <ca file> <rounds>
const [webdriver, program, , , roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 5);
const EMAIL = "maya.chen@ombrel.test";
const PASSWORD = process.env.OMBREL_DEMO_PASSWORD || "ombrel-demo";
const OFFICE_SLUG = "metro-centre";
const ENTRIES = 500;
// Seeded last names, each a search of its own (the host would answer a repeated one from its cache).
const TERMS = [
  "tremblay",
  "gagnon",
  "bouchard",
  "gauthier",
  "morin",
  "lavoie",
  "fortin",
  "ouellet",
  "pelletier",
  "belanger",
  "levesque",
  "cloutier",
  "poirier",
  "fournier",
  "lapointe",
  "desjardins",
  "theriault",
  "hebert",
  "beaulieu",
  "cote",
];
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
async function element(css) {
  const end = Date.now() + 30000;
  for (;;) {
    try {
      const found = await wd("POST", `${s}/element`, {
        using: "css selector",
        value: css,
      });
      return Object.values(found)[0];
    } catch (error) {
      if (Date.now() > end) throw error;
      await sleep(50);
    }
  }
}
async function click(css) {
  // A page transition may cover the element for a moment: try again until it takes the click.
  const end = Date.now() + 30000;
  for (;;) {
    try {
      await wd("POST", `${s}/element/${await element(css)}/click`, {});
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      await sleep(50);
    }
  }
}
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
const getJson = async (path) => {
  const answer = await bridge({ method: "GET", path, headers: {} });
  if (answer.status !== 200)
    throw new Error(`${path}: ${JSON.stringify(answer)}`);
  return JSON.parse(answer.body);
};

try {
  await waitFor(
    "the first page",
    async () => (await run("return document.readyState")) === "complete",
  );

  // Sign in through the bridge as the sign-in screen would, and choose the large office.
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
  const me = await getJson("/api/me");
  const office = me.organizations.find((o) => o.slug === OFFICE_SLUG);
  if (!office)
    throw new Error(
      `no office ${OFFICE_SLUG}: was the service seeded with --seed large?`,
    );
  const o = `organizationId=${encodeURIComponent(office.id)}`;

  // A constituent whose activity feed holds 500 entries: the first of the directory with a
  // case, given internal notes until the feed is that long (once; the data folder is kept).
  const list = await getJson(`/api/crm/constituents/list?${o}&page=1`);
  const person = list.data.find((p) => p.openCaseCount + p.closedCaseCount > 0);
  const personPath = `/api/crm/constituents/${encodeURIComponent(person.id)}`;
  const record = await getJson(`${personPath}?${o}`);
  const feed = await getJson(`${personPath}/activity?${o}`);
  for (let n = feed.items.length; n < ENTRIES; n += 1) {
    const added = await bridge({
      method: "POST",
      path: `/api/crm/cases/${encodeURIComponent(record.cases[0].id)}/notes?${o}`,
      headers: { "content-type": "application/json" },
      body: {
        kind: "json",
        text: JSON.stringify({
          body: `Follow-up note ${n + 1}`,
          isPrivate: true,
        }),
      },
    });
    if (added.status !== 201 && added.status !== 200)
      throw new Error(`note: ${JSON.stringify(added)}`);
  }
  const entries = (await getJson(`${personPath}/activity?${o}`)).items.length;

  await run(
    `sessionStorage.setItem("crm-active-org-id", arguments[0]); location.replace("/");`,
    office.id,
  );
  await waitFor("the workspace", async () => {
    try {
      return await run(
        `return !!document.querySelector('[data-nav-item="constituents"]')`,
      );
    } catch {
      return false;
    }
  });

  // Timing hooks. An answer has arrived when the page parses its JSON (told apart by its shape);
  // a screen is drawn when its content is in the document and laid out (layout is forced in the
  // observer, which runs right after React's commit).
  await run(`
    const bench = (window.__bench = { arrived: {}, drawn: {}, keyAt: 0, term: null, entries: 0 });
    const parse = JSON.parse;
    JSON.parse = function (...args) {
      const value = parse.apply(this, args);
      if (value && typeof value === "object" && !Array.isArray(value)) {
        if (Array.isArray(value.data) && "pageCount" in value) bench.arrived.directory = performance.now();
        if (Array.isArray(value.items) && value.items.length >= bench.entries && bench.entries > 0) bench.arrived.activity = performance.now();
      }
      return value;
    };
    document.addEventListener("keydown", (event) => {
      if (event.target instanceof HTMLInputElement) bench.keyAt = performance.now();
    }, true);
    const check = () => {
      if (bench.term !== null && bench.drawn.directory === undefined) {
        const list = document.querySelector('ul[aria-label="Constituents"]');
        const busy = document.querySelector('[data-constituent-scroller] [aria-busy="true"]');
        if (list && !busy && new URLSearchParams(location.search).get("search") === bench.term && bench.arrived.directory !== undefined) {
          void list.getBoundingClientRect();
          bench.drawn.directory = performance.now();
        }
      }
      if (bench.entries > 0 && bench.drawn.activityFirst === undefined) {
        const panel = document.querySelector("#record-panel-activity");
        if (panel && panel.querySelector("[data-entry-id]") && bench.arrived.activity !== undefined) {
          void panel.getBoundingClientRect();
          bench.drawn.activityFirst = performance.now();
        }
      }
    };
    new MutationObserver(check).observe(document.body, { subtree: true, childList: true, attributes: true });`);

  await click('[data-nav-item="constituents"]');
  await waitFor("the directory", async () =>
    run(
      `return !!document.querySelector('ul[aria-label="Constituents"] button')`,
    ),
  );
  const box = await element(
    'input[aria-label="Search constituents by name or email"]',
  );

  const searches = [];
  for (let round = 0; round < Math.min(rounds * 2, TERMS.length); round += 1) {
    const term = TERMS[round];
    await run(
      `Object.assign(window.__bench, { term: arguments[0], arrived: {}, drawn: {} });`,
      term,
    );
    await wd("POST", `${s}/element/${box}/value`, { text: term });
    const b = await waitFor(`the rows for "${term}"`, async () => {
      const bench = await run("return window.__bench");
      return bench.drawn.directory !== undefined ? bench : null;
    });
    searches.push({
      fromKey: b.drawn.directory - b.keyAt,
      fromAnswer: b.drawn.directory - b.arrived.directory,
    });
    // Empty the box (Escape) and wait for the unfiltered directory before the next search.
    await run(`Object.assign(window.__bench, { term: null });`);
    await wd("POST", `${s}/element/${box}/value`, { text: "\uE00C" });
    await waitFor("the unfiltered directory", async () =>
      run(
        `return !new URLSearchParams(location.search).has("search") && !document.querySelector('[data-constituent-scroller] [aria-busy="true"]')`,
      ),
    );
  }

  const profile = [];
  const target = `/dashboard/constituents/${encodeURIComponent(person.id)}?tab=activity`;
  for (let round = 0; round < rounds; round += 1) {
    // Fresh answers each visit: the host's response cache would otherwise answer.
    await runAsync(`const done = arguments[0];
      window.webkit.messageHandlers.ombrel.postMessage({ cmd: "clear_api_cache", args: {} }).then(() => done(true));`);
    await run(
      `Object.assign(window.__bench, { entries: arguments[0], arrived: {}, drawn: {} });`,
      entries,
    );
    await run(
      "history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'))",
      target,
    );
    const b = await waitFor("the activity tab", async () => {
      const bench = await run("return window.__bench");
      return bench.drawn.activityFirst !== undefined &&
        bench.arrived.activity !== undefined
        ? bench
        : null;
    });
    profile.push(b.drawn.activityFirst - b.arrived.activity);
    await run(`Object.assign(window.__bench, { entries: 0 });`);
    await click('[data-nav-item="contacts"]');
    await waitFor("the contacts screen", async () =>
      run(`return location.pathname === "/dashboard/contacts"`),
    );
  }

  const keyTimes = searches.map((x) => x.fromKey);
  const answerTimes = searches.map((x) => x.fromAnswer);
  console.log(
    `constituents on ${OFFICE_SLUG} (10,000 constituents), ${searches.length} searches:`,
  );
  console.log(
    `  search, last keystroke to rows  median ${ms(median(keyTimes))}   max ${ms(Math.max(...keyTimes))}   (target <= 250 ms)`,
  );
  console.log(
    `  search, answer to rows          median ${ms(median(answerTimes))}   max ${ms(Math.max(...answerTimes))}`,
  );
  console.log(
    `  profile, ${entries}-entry activity answer to painted tab  median ${ms(median(profile))}   max ${ms(Math.max(...profile))}   (target <= 150 ms)`,
  );
} finally {
  await wd("DELETE", s).catch(() => {});
}
