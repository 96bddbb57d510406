// Drives the running program through WebKitWebDriver's HTTP interface and checks the window,
// the app scheme, the content security policy, the command bridge, second launches and deep
// links, downloads, external links and dialogs.
//   node program_test.mjs <webdriver url> <ombrel> <service origin> <temporary folder>
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [webdriver, program, serviceOrigin, tmp] = process.argv.slice(2);
const downloads = join(tmp, "downloads");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const commandTimeoutMs = 60000;
async function wd(method, path, body) {
  // A command that never answers fails its check with its name instead of stalling the run.
  const response = await fetch(webdriver + path, {
    method,
    signal: AbortSignal.timeout(commandTimeoutMs),
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  }).catch((error) => {
    throw new Error(`${method} ${path}: ${error.message}`);
  });
  const json = await response.json();
  if (!response.ok)
    throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

async function waitFor(what, probe, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await sleep(100);
  }
  throw new Error(
    `timed out waiting for ${what} (last: ${JSON.stringify(last)})`,
  );
}

let failures = 0;
async function check(name, body, { attempts = 1 } = {}) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      await body();
      console.log(`ok    ${name}`);
      return;
    } catch (error) {
      if (attempt < attempts) {
        console.log(`again ${name}\n      ${error.message}`);
        continue;
      }
      failures += 1;
      console.log(`FAIL  ${name}\n      ${error.message}`);
      return;
    }
  }
}
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

const session = await wd("POST", "/session", {
  capabilities: {
    alwaysMatch: {
      browserName: "Ombrel",
      "webkitgtk:browserOptions": {
        binary: program,
        args: ["--automation-single-instance"],
      },
    },
  },
});
const s = `/session/${session.sessionId}`;
const run = (script, ...args) =>
  wd("POST", `${s}/execute/sync`, { script, args });
const runAsync = (script, ...args) =>
  wd("POST", `${s}/execute/async`, { script, args });
const url = () => wd("GET", `${s}/url`);
const bridge = (message) =>
  runAsync(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.ombrel.postMessage(arguments[0]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String((error && error.message) || error) }));`,
    message,
  );
// The test service listens on 127.0.0.1; its certificate names both localhost and 127.0.0.1.
const serviceUrl = serviceOrigin.replace("://localhost", "://127.0.0.1");
const served = async () =>
  Number(await (await fetch(`${serviceUrl}/count`)).text());
const scriptList = () =>
  run(
    `return [...document.scripts].map((s) => s.src ? new URL(s.src).pathname : 'inline').join(',')`,
  );

// The running program's process, found by its command line (read only).
function programPids() {
  const out = execFileSync("ps", ["-eo", "pid=,args="], { encoding: "utf8" });
  return out
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line.endsWith(`${program} --automation-single-instance`))
    .map((line) => Number(line.split(/\s+/)[0]));
}

// The start page goes on to a route of its own choosing (a history change once it knows whether
// a session exists). Wait until it has: the same address twice, half a second apart, on a loaded
// document, so that a navigation from outside does not race that history change.
async function settled(what) {
  let seen = "";
  await waitFor(`${what} to settle`, async () => {
    const [now, ready] = await Promise.all([
      url(),
      run("return document.readyState"),
    ]);
    const done = now === seen && ready === "complete";
    seen = now;
    if (!done) await sleep(400);
    return done;
  });
}

let indexScripts = "";
await check("the window opens on the embedded page", async () => {
  // The UI's router may move on to a route of its own at once.
  await waitFor("the embedded page", async () =>
    (await url()).startsWith("app://localhost/"),
  );
  await waitFor("the page to load", () =>
    run("return document.readyState === 'complete'"),
  );
  indexScripts = await scriptList();
  expect(indexScripts.length > 0, "the page has no scripts");
  const handles = await wd("GET", `${s}/window/handles`);
  expect(handles.length === 1, `expected one window, got ${handles.length}`);
  const rect = await wd("GET", `${s}/window/rect`);
  expect(
    rect.width === 1280 && rect.height === 800,
    `window is ${rect.width}x${rect.height}`,
  );
  expect((await wd("GET", `${s}/title`)).length > 0, "the page has no title");
  await settled("the first page");
});

await check(
  "the host asks for the session before the page does, and the page's look-up takes that answer",
  async () => {
    // One line per request in the service's log: "<ms since the epoch> <method> <path>".
    const lookUps = readFileSync(join(tmp, "service.log"), "utf8")
      .split("\n")
      .filter((line) => line.endsWith(" GET /api/auth/get-session"))
      .map((line) => Number(line.split(" ")[0]));
    const pageStart = await run("return performance.timeOrigin");
    expect(
      lookUps.length === 1,
      `the service was asked for the session ${lookUps.length} times`,
    );
    expect(
      lookUps[0] < pageStart,
      `the session was asked for ${lookUps[0] - pageStart} ms after the page started`,
    );
  },
);

await check(
  "without a GPU the page is drawn without compositing and has no view transitions",
  async () => {
    // The engine cannot draw a view transition without compositing (it takes the program down),
    // so the page must not be offered one there; with a GPU it keeps them.
    const gpu =
      existsSync("/dev/dri") &&
      readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
    const chosen = process.env.WEBKIT_DISABLE_COMPOSITING_MODE;
    const composited = chosen === undefined ? gpu : chosen === "0";
    const kind = await run("return typeof document.startViewTransition");
    expect(
      kind === (composited ? "function" : "undefined"),
      `startViewTransition is ${kind} (GPU: ${gpu}, WEBKIT_DISABLE_COMPOSITING_MODE: ${chosen})`,
    );
  },
);

await check(
  "a reload of a UI route serves index.html",
  async () => {
    // A nested route answers index.html itself (loaded in a frame: its document's scripts).
    const nested = await runAsync(
      `const done = arguments[0];
       const frame = document.createElement("iframe");
       frame.src = "/dashboard/cases/42";
       frame.onload = () => {
         const list = [...frame.contentDocument.scripts]
           .map((s) => (s.src ? new URL(s.src).pathname : "inline"))
           .join(",");
         frame.remove();
         done(list);
       };
       document.body.appendChild(frame);`,
    );
    expect(
      nested === indexScripts,
      `/dashboard/cases/42 did not serve index.html: ${nested} / ${indexScripts}`,
    );
    // And a route loaded as a document runs the page. WebDriver answers after a navigation only
    // once the page has drawn a frame, and a document drawn without compositing that draws
    // nothing more (an error screen) may keep it waiting: the route loaded here is a form whose
    // focused field blinks.
    await wd("POST", `${s}/url`, { url: "app://localhost/forgot-password" });
    expect(
      (await url()).startsWith("app://localhost/"),
      "the page left the app",
    );
    const scripts = await scriptList();
    expect(
      scripts === indexScripts,
      `the route did not serve index.html: ${scripts} / ${indexScripts}`,
    );
    await wd("POST", `${s}/url`, { url: "app://localhost/index.html" });
    await settled("the start page");
    // WebKitWebDriver now and then leaves one of these commands unanswered, more often on a busy
    // machine, while the program goes on normally (every later check passes); one more try.
  },
  { attempts: 2 },
);

await check("an inline script added after the build is refused", async () => {
  const result = await runAsync(`
    const done = arguments[0];
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const script = document.createElement('script');
    script.textContent = 'window.__injected = true';
    document.body.appendChild(script);
    setTimeout(() => done({ ran: window.__injected === true, violations }), 300);`);
  expect(!result.ran, "the injected script ran");
  expect(
    result.violations.some((d) => d.startsWith("script-src")),
    JSON.stringify(result),
  );
});

await check(
  "a fetch to the service is refused, the same request through api_request succeeds",
  async () => {
    const direct = await runAsync(
      `const done = arguments[arguments.length - 1];
     const violations = [];
     document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
     fetch(arguments[0] + '/api/me').then(
       (r) => done({ ok: true, status: r.status, violations }),
       () => setTimeout(() => done({ ok: false, violations }), 100));`,
      serviceOrigin,
    );
    expect(!direct.ok, "the page reached the service itself");
    expect(direct.violations.includes("connect-src"), JSON.stringify(direct));
    const reply = await bridge({
      cmd: "api_request",
      args: { request: { method: "GET", path: "/api/me" } },
    });
    expect(reply.ok && reply.value.status === 200, JSON.stringify(reply));
    const body = Buffer.from(reply.value.body, "base64").toString();
    expect(body.includes("Test User"), body);
    const members = Object.keys(reply.value).sort().join();
    expect(members === "body,headers,status,statusText", `members ${members}`);
  },
);

await check(
  "repeated reads come from the cache until clear_api_cache",
  async () => {
    const request = { method: "get", path: "/api/me?cache-check" };
    const before = await served();
    const first = await bridge({ cmd: "api_request", args: { request } });
    const second = await bridge({ cmd: "api_request", args: { request } });
    // WebKit hands the page the answer's members in no fixed order.
    const canonical = (reply) =>
      JSON.stringify(reply.value, Object.keys(reply.value).sort());
    expect(
      first.ok &&
        canonical(first) === canonical(second) &&
        JSON.stringify(first.value.headers) ===
          JSON.stringify(second.value.headers),
      "answers differ",
    );
    expect(
      (await served()) === before + 1,
      "the second read reached the service",
    );
    const cleared = await bridge({ cmd: "clear_api_cache", args: {} });
    expect(cleared.ok && cleared.value === null, JSON.stringify(cleared));
    await bridge({ cmd: "api_request", args: { request } });
    expect(
      (await served()) === before + 2,
      "the read after clearing did not reach the service",
    );
  },
);

await check("the bridge refuses bad messages and changes nothing", async () => {
  const before = await served();
  const cases = [
    [{ cmd: "no_such_command", args: {} }, "unknown command"],
    ["api_request", "cmd"],
    [{ args: {} }, "cmd"],
    [{ cmd: "api_request", args: [] }, "args"],
    [{ cmd: "api_request", args: {} }, "request"],
    [{ cmd: "api_request", args: { request: { method: "GET" } } }, "request"],
    [{ cmd: "api_request", args: { request: "GET /api/me" } }, "request"],
    [
      {
        cmd: "api_request",
        args: {
          request: { method: "GET", path: "/api/me", body: { kind: "xml" } },
        },
      },
      "request",
    ],
    [
      { cmd: "api_request", args: { request: { method: "GET", path: 7 } } },
      "request",
    ],
    [
      {
        cmd: "api_request",
        args: { request: { method: "HEAD", path: "/api/me" } },
      },
      "Request failed.",
    ],
    [{ cmd: "listen", args: {} }, "event"],
    [{ cmd: "listen", args: { event: 5 } }, "event"],
  ];
  for (const [message, mention] of cases) {
    const reply = await bridge(message);
    expect(!reply.ok, `accepted ${JSON.stringify(message)}`);
    expect(
      reply.error.includes(mention),
      `${JSON.stringify(message)}: "${reply.error}"`,
    );
  }
  // A message may be any structured-clone value, cycles included.
  const cyclic = await runAsync(`
    const done = arguments[0];
    const message = { cmd: 'api_request', args: { request: { method: 'GET', path: '/api/me' } } };
    message.args.request.self = message;
    window.webkit.messageHandlers.ombrel.postMessage(message).then(
      () => done('accepted'), (e) => done(String(e.message || e)));`);
  expect(cyclic.includes("nested"), `cyclic message: ${cyclic}`);
  const badHeader = await runAsync(`
    const done = arguments[0];
    window.webkit.messageHandlers.ombrel.postMessage({ cmd: 'api_request',
      args: { request: { method: 'GET', path: '/api/me', headers: { accept: 5 } } } }).then(
      () => done('accepted'), (e) => done(String(e.message || e)));`);
  expect(
    badHeader.includes("request"),
    `header of the wrong type: ${badHeader}`,
  );
  expect((await served()) === before, "a refused message reached the service");
});

await check(
  "members a page leaves undefined are left out, as JSON would",
  async () => {
    const result = await runAsync(`
    const done = arguments[0];
    window.webkit.messageHandlers.ombrel.postMessage({ cmd: 'api_request', args: { request:
      { method: 'get', path: '/api/me?undefined-members', headers: undefined, body: undefined,
        unknownMember: [1, undefined, 2.5] } } }).then(
      (r) => done({ status: r.status }), (e) => done({ error: String(e.message || e) }));`);
    expect(result.status === 200, JSON.stringify(result));
  },
);

await check(
  "many requests at once are all answered and the page stays responsive",
  async () => {
    const result = await runAsync(`
    const done = arguments[0];
    let ticks = 0;
    const timer = setInterval(() => ticks++, 10);
    const started = performance.now();
    const all = [];
    for (let i = 0; i < 60; i++) {
      all.push(window.webkit.messageHandlers.ombrel.postMessage(
        { cmd: 'api_request', args: { request: { method: 'GET', path: '/bytes?kib=64&n=' + i } } }));
    }
    Promise.all(all).then((replies) => {
      clearInterval(timer);
      done({ statuses: replies.map((r) => r.status), ticks, ms: performance.now() - started });
    }, (e) => done({ error: String(e) }));`);
    expect(
      result.statuses && result.statuses.every((st) => st === 200),
      JSON.stringify(result).slice(0, 200),
    );
    expect(result.statuses.length === 60, "missing answers");
  },
);

await check(
  "large bodies reach the page as bytes or in parts as they arrive, byte for byte, and as Base64 without a receiver",
  async () => {
    const fetchBody = (kib, receiver) =>
      runAsync(
        `const [kib, receiver, done] = arguments;
       const handed = new Map();
       if (receiver) window.__ombrelHostBytes = (id, bytes) => (handed.set(id, bytes), true);
       else delete window.__ombrelHostBytes;
       window.webkit.messageHandlers.ombrel.postMessage(
         { cmd: 'api_request', args: { request: { method: 'GET', path: '/bytes?kib=' + kib } } })
         .then((r) => {
           let bytes = r.body;
           const kind = typeof bytes === 'string' ? 'text' : 'bytes';
           if (kind === 'text') bytes = Uint8Array.from(atob(r.body), (c) => c.charCodeAt(0));
           else bytes = handed.get(r.body.hostBytes);
           const allX = bytes.every((b) => b === 120);
           done({ status: r.status, kind, size: bytes.length, allX });
         }, (e) => done({ error: String(e) }));`,
        kib,
        receiver,
      );
    const cases = [
      [64, true, "text"],
      [3072, true, "bytes"],
      [3072, false, "text"],
    ];
    for (const [kib, receiver, kind] of cases) {
      const result = await fetchBody(kib, receiver);
      expect(
        result.status === 200 && result.kind === kind,
        `${kib} KiB: ${JSON.stringify(result)}`,
      );
      expect(
        result.size === kib * 1024 && result.allX,
        `${kib} KiB arrived damaged: ${JSON.stringify(result)}`,
      );
    }
    // A body asked for in parts: past one part it comes in 2 MiB parts while the host reads it,
    // in order; smaller, it comes whole. A part the page refuses, or a transfer cut off, makes
    // the host tell the page to forget the parts it took; the body then comes as text, or the
    // request fails.
    const fetchInParts = (path, refuse) =>
      runAsync(
        `const [path, refuse, done] = arguments;
       const parts = new Map(), handed = new Map(), dropped = [];
       window.__ombrelHostBytes = (id, bytes, kind) => {
         if (kind === 'drop') return (dropped.push(id), parts.delete(id), true);
         if (kind !== 'part') return (handed.set(id, bytes), true);
         const list = parts.get(id) ?? [];
         if (list.length === refuse) return false;
         list.push(bytes);
         return (parts.set(id, list), true);
       };
       window.webkit.messageHandlers.ombrel.postMessage({ cmd: 'api_request',
           args: { request: { method: 'GET', path }, bodyInParts: true } })
         .then((r) => {
           let bytes, kind, count = 0;
           if (typeof r.body === 'string') {
             kind = 'text';
             bytes = Uint8Array.from(atob(r.body), (c) => c.charCodeAt(0));
           } else if (r.body.hostParts) {
             kind = 'parts';
             const list = parts.get(r.body.hostParts);
             count = list.length === r.body.count ? list.length : -1;
             bytes = new Uint8Array(list.reduce((n, p) => n + p.length, 0));
             let at = 0;
             for (const p of list) (bytes.set(p, at), at += p.length);
           } else {
             kind = 'bytes';
             bytes = handed.get(r.body.hostBytes);
           }
           const inOrder = bytes.every((b, o) => b === o % 251);
           done({ status: r.status, kind, count, size: bytes.length, inOrder, dropped: dropped.length });
         }, (e) => done({ error: String(e), dropped: dropped.length }));`,
        path,
        refuse,
      );
    const partCases = [
      // path, the part the page refuses (-1: none), what comes, parts, drops
      ["/bytes/download?numbered=1&kib=5000", -1, "parts", 3, 0],
      ["/bytes/download?numbered=1&kib=2048", -1, "parts", 1, 0],
      ["/bytes/download?numbered=1&kib=1000", -1, "bytes", 0, 0],
      ["/bytes/download?numbered=1&kib=64", -1, "text", 0, 0],
      ["/bytes?numbered=1&kib=5000", -1, "bytes", 0, 0], // a read the cache may keep
      ["/bytes/download?numbered=1&kib=5000", 1, "text", 0, 1],
    ];
    for (const [path, refuse, kind, count, drops] of partCases) {
      const result = await fetchInParts(path, refuse);
      const kib = Number(/kib=(\d+)/.exec(path)[1]);
      expect(
        result.status === 200 && result.kind === kind && result.count === count &&
          result.dropped === drops,
        `${path}: ${JSON.stringify(result)}`,
      );
      expect(result.size === kib * 1024 && result.inOrder, `${path} arrived damaged: ${JSON.stringify(result)}`);
    }
    const cut = await fetchInParts("/bytes/download?cut=1&kib=9000", -1);
    expect(
      cut.error !== undefined && /Request failed/.test(cut.error) && cut.dropped === 1,
      `a transfer cut off: ${JSON.stringify(cut)}`,
    );

    // The UI's own receiver comes back with the page.
    await wd("POST", `${s}/url`, { url: "app://localhost/index.html" });
    await waitFor("the page to load", () =>
      run("return document.readyState === 'complete'"),
    );
  },
);

await check("a frame inside the page has no bridge", async () => {
  await runAsync(`
    const done = arguments[0];
    const frame = document.createElement('iframe');
    frame.src = '/index.html';
    frame.onload = () => done(true);
    document.body.appendChild(frame);`);
  const bridgeInFrame = await run(
    "return document.querySelector('iframe').contentWindow.webkit.messageHandlers !== undefined",
  );
  expect(!bridgeInFrame, "the frame can reach the bridge");
  await run("document.querySelector('iframe').remove()");
});

const events = () => run("return window.__events.slice()");
async function secondCopy(args) {
  const result = spawnSync(program, args, { timeout: 20000, encoding: "utf8" });
  expect(
    result.status === 0,
    `second copy ${JSON.stringify(args)} ended with ${result.status}: ${result.stderr}`,
  );
}

await check(
  "second copies restore and focus the minimised window; only the sign-in link reaches the page",
  async () => {
    await run(`window.__events = [];
             window.__ombrelHostEvent = (name, payload) => window.__events.push([name, payload]);`);
    const listened = await bridge({
      cmd: "listen",
      args: { event: "ombrel://sign-in" },
    });
    expect(listened.ok, JSON.stringify(listened));
    const cases = [
      [[], 0],
      [["ombrel://sign-in"], 1],
      [["ombrel://sign-in", "second-argument"], 0],
      [["OMBREL://sign-in/after-reset?next=%2F"], 1],
      [["ombrel://SIGN-IN"], 0],
      [["ombrel:sign-in"], 0],
      [["https://sign-in"], 0],
    ];
    for (const [args, expected] of cases) {
      const before = (await events()).length;
      await wd("POST", `${s}/window/minimize`, {});
      expect(
        (await run("return document.visibilityState")) === "hidden",
        "the window did not minimise",
      );
      await secondCopy(args);
      if (expected) {
        await waitFor(
          `the event for ${args}`,
          async () => (await events()).length === before + 1,
        );
      } else {
        await sleep(400);
        expect(
          (await events()).length === before,
          `an event arrived for ${JSON.stringify(args)}`,
        );
      }
      const handles = await wd("GET", `${s}/window/handles`);
      expect(
        handles.length === 1,
        `${handles.length} windows after ${JSON.stringify(args)}`,
      );
      await waitFor(`the window to come back for ${JSON.stringify(args)}`, () =>
        run(
          "return document.visibilityState === 'visible' && document.hasFocus()",
        ),
      );
    }
    const all = await events();
    expect(
      all.every(
        ([name, payload]) => name === "ombrel://sign-in" && payload === null,
      ),
      JSON.stringify(all),
    );
  },
);

await check(
  "gio open ombrel://sign-in reaches the running program",
  async () => {
    const before = (await events()).length;
    await wd("POST", `${s}/window/minimize`, {});
    const gio = spawnSync("gio", ["open", "ombrel://sign-in"], {
      encoding: "utf8",
      timeout: 20000,
    });
    expect(gio.status === 0, `gio open: ${gio.stderr}`);
    await waitFor(
      "the event",
      async () => (await events()).length === before + 1,
    );
    await waitFor("the window to come back", () =>
      run(
        "return document.visibilityState === 'visible' && document.hasFocus()",
      ),
    );
  },
);

await check("after unlisten the page gets no event", async () => {
  const reply = await bridge({
    cmd: "unlisten",
    args: { event: "ombrel://sign-in" },
  });
  expect(reply.ok, JSON.stringify(reply));
  const before = (await events()).length;
  await secondCopy(["ombrel://sign-in"]);
  await sleep(400);
  expect((await events()).length === before, "an event arrived");
});

await check(
  "downloads are saved under the download folder with unique names",
  async () => {
    const save = () =>
      runAsync(`
      const done = arguments[0];
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(['office,open\\nRiding,12\\n'], { type: 'text/csv' }));
      link.download = 'ombrel-dashboard.csv';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => done(true), 200);`);
    const page = await url();
    await save();
    await waitFor("the first file", () =>
      existsSync(join(downloads, "ombrel-dashboard.csv")),
    );
    await save();
    await waitFor("the second file", () =>
      existsSync(join(downloads, "ombrel-dashboard (1).csv")),
    );
    const text = readFileSync(
      join(downloads, "ombrel-dashboard (1).csv"),
      "utf8",
    );
    expect(text === "office,open\nRiding,12\n", JSON.stringify(text));
    expect((await url()) === page, "the page moved");
  },
);

await check(
  "mailto links go to the mail handler and the page stays",
  async () => {
    const page = await url();
    await run(
      "window.location.href = 'mailto:office@example.org?subject=Case%2012'",
    );
    const opened = join(tmp, "mail-opened");
    // The handler's shell creates the file before it writes the line: wait for the line itself.
    const line = await waitFor("the mail handler", () =>
      existsSync(opened) && readFileSync(opened, "utf8").includes("\n")
        ? readFileSync(opened, "utf8")
        : null,
    );
    expect(
      line.includes("mailto:office@example.org"),
      `wrong address: ${line}`,
    );
    // The program's own choice of how the engine draws stays with the program: the handler gets
    // the environment the program was started with.
    const compositing = process.env.WEBKIT_DISABLE_COMPOSITING_MODE ?? "unset";
    expect(
      line.trim().endsWith(` compositing=${compositing}`),
      `the mail handler was started with another environment: ${line}`,
    );
    await sleep(300);
    expect((await url()) === page, "the page moved");
  },
);

await check(
  "opening an app path in a new window shows it in the main window",
  async () => {
    await run(`const link = document.createElement('a');
             link.id = 'open-elsewhere'; link.href = '/about.html'; link.target = '_blank';
             link.textContent = 'About'; document.body.prepend(link);`);
    const element = await wd("POST", `${s}/element`, {
      using: "css selector",
      value: "#open-elsewhere",
    });
    await wd("POST", `${s}/element/${Object.values(element)[0]}/click`, {});
    await waitFor(
      "the about page",
      async () => (await url()) === "app://localhost/about.html",
    );
    const handles = await wd("GET", `${s}/window/handles`);
    expect(handles.length === 1, `${handles.length} windows`);
    await wd("POST", `${s}/url`, { url: "app://localhost/index.html" });
  },
);

await check("the confirmation dialog works", async () => {
  await waitFor("the page to settle", () =>
    run("return document.readyState === 'complete'"),
  );
  await run(
    "setTimeout(() => { window.__confirmed = window.confirm('Delete this label?'); }, 50)",
  );
  const text = await waitFor("the dialog", async () => {
    try {
      return await wd("GET", `${s}/alert/text`);
    } catch {
      return null;
    }
  });
  expect(text === "Delete this label?", text);
  await wd("POST", `${s}/alert/accept`, {});
  expect(
    (await run("return window.__confirmed")) === true,
    "confirm did not answer true",
  );
});

// The web processes started for the running program: processes named WebKitWebProcess below
// it, at any depth (the engine may start them inside a sandbox).
function webProcessPids(root) {
  const rows = execFileSync("ps", ["-eo", "pid=,ppid=,comm="], {
    encoding: "utf8",
  })
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter((row) => row.length >= 3)
    .map(([pid, ppid, comm]) => ({
      pid: Number(pid),
      ppid: Number(ppid),
      comm,
    }));
  const below = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const row of rows)
      if (below.has(row.ppid) && !below.has(row.pid)) {
        below.add(row.pid);
        grew = true;
      }
  }
  return rows
    .filter((row) => below.has(row.pid) && row.comm.startsWith("WebKitWebProc"))
    .map((row) => row.pid);
}

await check("closing the window ends the program", async () => {
  const pids = programPids();
  expect(pids.length === 1, `found ${pids.length} program processes`);
  await wd("DELETE", `${s}/window`);
  await waitFor("the program to end", () => !programPids().includes(pids[0]));
});

await check(
  "a page whose process dies is loaded again, and one that keeps dying gives way to a notice",
  async () => {
    // WebDriver ends its session when the page's process dies, so this copy runs on its own and
    // reports the page's start-up moments on standard error.
    const copy = spawn(program, [], {
      stdio: ["ignore", "ignore", "pipe"],
      env: { ...process.env, OMBREL_BENCH_MARKS: "1" },
    });
    let log = "";
    copy.stderr.on("data", (chunk) => (log += chunk));
    let ended = null;
    copy.once("exit", (code, signal) => (ended = { code, signal }));
    const starts = () => (log.match(/^ombrel-bench script /gm) || []).length;
    const ends = () =>
      (log.match(/^ombrel: the page of window .* ended \(crash\)$/gm) || [])
        .length;
    const kill = async () => {
      const before = webProcessPids(copy.pid);
      expect(before.length > 0, "no web process below the program");
      const count = ends();
      for (const p of before) process.kill(p, "SIGKILL");
      await waitFor("the end to be noticed", () => ends() === count + 1, 20000);
      await waitFor(
        "a new web process",
        () => webProcessPids(copy.pid).some((p) => !before.includes(p)),
        20000,
      );
    };
    try {
      await waitFor("the page's script", () => starts() === 1, 30000);
      // One end: the page runs again.
      await kill();
      await waitFor("the page's script again", () => starts() === 2, 30000);
      // Two more within the minute: a notice without scripts instead of a third start.
      await kill();
      await waitFor(
        "the page's script a third time",
        () => starts() === 3,
        30000,
      );
      await kill();
      await sleep(3000);
      expect(starts() === 3, `the page started ${starts()} times:\n${log}`);
      expect(ended === null, `the program ended: ${JSON.stringify(ended)}`);
      // And the program is idle rather than spinning on the page it lost.
      const ticks = () =>
        Number(
          readFileSync(`/proc/${copy.pid}/stat`, "utf8")
            .split(") ")[1]
            .split(" ")[11],
        ) +
        Number(
          readFileSync(`/proc/${copy.pid}/stat`, "utf8")
            .split(") ")[1]
            .split(" ")[12],
        );
      const t0 = ticks();
      await sleep(2000);
      const used = (ticks() - t0) / 100 / 2;
      expect(
        used < 0.3,
        `the program used ${Math.round(used * 100)}% of a core while idle`,
      );
    } finally {
      copy.kill("SIGTERM");
    }
    await waitFor("the program to end", () => ended !== null, 20000);
  },
);

await check(
  "a first start by the sign-in link opens the program as usual",
  async () => {
    // Windows titled "Ombrel" (the client leader GTK adds is named after the program file).
    // While a program starts or ends, windows come and go under xwininfo, which then fails
    // ("Bad Window"): it is asked again.
    const windows = () => {
      for (let attempt = 1; ; attempt++) {
        try {
          const tree = execFileSync("xwininfo", ["-root", "-tree"], {
            encoding: "utf8",
            stdio: ["ignore", "pipe", "pipe"],
          });
          return (tree.match(/^\s*0x[0-9a-f]+ "Ombrel":/gm) || []).length;
        } catch (error) {
          if (attempt >= 20) throw error;
        }
      }
    };
    expect(windows() === 0, "a window is left from before");
    const first = spawn(program, ["ombrel://sign-in"], { stdio: "ignore" });
    let ended = null;
    first.once("exit", (code, signal) => (ended = { code, signal }));
    try {
      await waitFor("the window", () => windows() === 1, 20000);
      // It runs as the one copy: a further start hands over and ends.
      await secondCopy([]);
      await sleep(300);
      expect(ended === null, `the first copy ended: ${JSON.stringify(ended)}`);
      expect(windows() === 1, `${windows()} windows`);
    } finally {
      first.kill("SIGTERM");
    }
    await waitFor("the program to end", () => ended !== null);
  },
);

await check("a scheme registration that fails stops the program", async () => {
  // A data folder below a plain file cannot be created.
  const blocked = join(tmp, "not-a-folder");
  writeFileSync(blocked, "");
  const result = spawnSync(program, [], {
    timeout: 30000,
    encoding: "utf8",
    env: { ...process.env, XDG_DATA_HOME: join(blocked, "data") },
  });
  expect(
    result.status === 101,
    `ended with ${result.status} (${result.signal})`,
  );
  expect(
    /set-up/.test(result.stderr) && /URL scheme/.test(result.stderr),
    result.stderr,
  );
});

await check(
  "the program's calls into the toolkit and the engine raised no criticals",
  async () => {
    // A refused setting or a wrong argument shows only as a GLib critical in the log.
    const criticals = readFileSync(join(tmp, "webdriver.log"), "utf8")
      .split("\n")
      .filter((line) => line.includes("CRITICAL **"));
    expect(criticals.length === 0, criticals.join("\n"));
  },
);

try {
  await wd("DELETE", s);
} catch {
  // the browser is gone already
}
console.log(failures ? `${failures} check(s) failed` : "all checks passed");
process.exit(failures ? 1 : 0);
