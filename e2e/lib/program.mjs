// The program under test: one WebDriver session is one running copy of the real executable,
// started by WebKitWebDriver. Input goes through WebDriver's element and actions commands
// (real events); scripts run in the page only to read state or to stand in for an attacker.
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { waitUntil } from "./net.mjs";
import { join } from "node:path";
import { Builder, By, Key, until } from "selenium-webdriver";

export { By, Key, until };

/** How long a flow waits for one condition (the machines are small and shared). */
export const WAIT_MS = 20000;

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the flows through "npm test" (run.mjs)`);
  return value;
}

/** An XPath string literal for any text (texts here contain both kinds of quote). */
export function xpathLiteral(text) {
  if (!text.includes('"')) return `"${text}"`;
  if (!text.includes("'")) return `'${text}'`;
  return `concat(${text
    .split('"')
    .map((part) => `"${part}"`)
    .join(`, '"', `)})`;
}

/** Elements whose own whitespace-normalised text is exactly `text`. */
export const byText = (text, tag = "*") =>
  By.xpath(`//${tag}[normalize-space(.)=${xpathLiteral(text)}]`);

/** A button by its visible text or its accessible name. */
export const byButton = (name) =>
  By.xpath(
    `//button[normalize-space(.)=${xpathLiteral(name)} or @aria-label=${xpathLiteral(name)}]`,
  );

// Hooks installed in every page the harness loads. The first collects the page's console output, uncaught errors and policy violations, in the page
// itself (WebKitWebDriver has no log endpoint). Installed at the start of a flow and again
// after every full page load the harness makes.
const consoleHook = `
  if (!window.__e2eConsole) {
    const entries = [];
    window.__e2eConsole = entries;
    const text = (value) => {
      if (value instanceof Error) return value.stack || String(value);
      if (typeof value === 'string') return value;
      try { return JSON.stringify(value); } catch { return String(value); }
    };
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      const original = console[level];
      console[level] = function (...args) {
        entries.push({ level, at: new Date().toISOString(), text: args.map(text).join(' ') });
        return original.apply(this, args);
      };
    }
    addEventListener('error', (e) =>
      entries.push({ level: 'uncaught', at: new Date().toISOString(), text: text(e.error || e.message) }));
    addEventListener('unhandledrejection', (e) =>
      entries.push({ level: 'unhandled rejection', at: new Date().toISOString(), text: text(e.reason) }));
    addEventListener('securitypolicyviolation', (e) =>
      entries.push({ level: 'policy', at: new Date().toISOString(), text: e.violatedDirective + ' ' + e.blockedURI }));
  }
  // Page transitions cover the page with their snapshot while they run: count them, so
  // that input waits until the page itself is under the pointer again.
  if (!window.__e2eTransitions && typeof document.startViewTransition === 'function') {
    window.__e2eTransitions = { running: 0 };
    const start = document.startViewTransition.bind(document);
    document.startViewTransition = (...args) => {
      const transition = start(...args);
      window.__e2eTransitions.running += 1;
      const done = () => { window.__e2eTransitions.running -= 1; };
      transition.finished.then(done, done);
      return transition;
    };
  }`;

export class Program {
  /**
   * Starts the program through WebKitWebDriver and waits for its first page.
   * `singleInstance`: keep the program's single instance, so that second copies reach it.
   */
  static async start({ singleInstance = false } = {}) {
    const driver = await new Builder()
      .usingServer(setting("OMBREL_E2E_WEBDRIVER"))
      .withCapabilities({
        browserName: "Ombrel",
        "webkitgtk:browserOptions": {
          binary: setting("OMBREL_E2E_PROGRAM"),
          args: [singleInstance ? "--automation-single-instance" : "--automation"],
        },
      })
      .build();
    const app = new Program(driver);
    app.singleInstance = singleInstance;
    try {
      await app.waitForLoad();
    } catch (error) {
      await app.quit();
      throw error;
    }
    return app;
  }

  constructor(driver) {
    this.driver = driver;
    this.consoleLog = [];
  }

  /** Waits for the document to finish loading and installs the console hook. */
  async waitForLoad() {
    await this.driver.wait(
      async () => (await this.driver.executeScript("return document.readyState")) === "complete",
      WAIT_MS,
      "the page to load",
    );
    await this.driver.executeScript(consoleHook);
  }

  /** The path (and query) of the page, e.g. "/dashboard". */
  async path() {
    const url = new URL(await this.driver.getCurrentUrl());
    return url.pathname + url.search;
  }

  /** Waits until the page's path (with its query) equals `path`. */
  async waitForPath(path, timeoutMs = WAIT_MS) {
    let last = "";
    try {
      await this.driver.wait(async () => {
        last = await this.path();
        return last === path;
      }, timeoutMs);
    } catch {
      throw new Error(`the page did not reach ${path} (it is on ${last})`);
    }
  }

  /**
   * The elements `locator` finds now. WebKitWebDriver can fail a search with a stale element
   * when the page replaces a match while it builds the handles: search again.
   */
  async elementsNow(locator) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.driver.findElements(locator);
      } catch (error) {
        if (error?.name !== "StaleElementReferenceError" || attempt === 5) throw error;
      }
    }
  }

  /** The first visible element that `locator` finds, waited for. */
  async find(locator, what = String(locator), timeoutMs = WAIT_MS) {
    let found;
    await this.driver.wait(
      async () => {
        for (const element of await this.elementsNow(locator)) {
          try {
            if (await element.isDisplayed()) {
              found = element;
              return true;
            }
          } catch {
            // replaced while we looked; look again
          }
        }
        return false;
      },
      timeoutMs,
      `waiting for ${what}`,
    );
    return found;
  }

  /** Whether some element that `locator` finds is displayed now. */
  async isShown(locator) {
    for (const element of await this.elementsNow(locator)) {
      try {
        if (await element.isDisplayed()) return true;
      } catch {
        // replaced while we looked
      }
    }
    return false;
  }

  /** Waits until `predicate` holds; `what` names it in the failure. */
  async waitFor(what, predicate, timeoutMs = WAIT_MS) {
    return this.driver.wait(predicate, timeoutMs, `waiting for ${what}`);
  }

  /** Waits until no page transition covers the page. */
  async waitForTransitions() {
    await this.driver.wait(
      async () =>
        (await this.driver.executeScript(
          "return window.__e2eTransitions ? window.__e2eTransitions.running : 0",
        )) === 0,
      WAIT_MS,
      "the page transition to end",
    );
  }

  /**
   * Scrolls an element that reaches past the window's edges into view, as a user scrolls to
   * what they are about to click.
   *
   * WebKitWebDriver scrolls a click's element only when the engine judges it out of view, and
   * the engine judges it against the window moved down by the page's scroll-padding-top (the
   * room the page keeps for its sticky header) instead of shrunk by it: an element up to that
   * far (5rem) below the bottom edge counts as partly shown, is left where it is, and its centre
   * lies outside the window, so every click fails with "element not interactable". Focus (Tab)
   * and scrollIntoView() in the page bring the same element in; the pointer click that follows
   * is WebDriver's own and still fails if the element cannot be reached.
   */
  async scrollToView(element) {
    await this.driver.executeScript(
      `const element = arguments[0];
       const box = element.getBoundingClientRect();
       if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth)
         element.scrollIntoView({ block: "nearest", inline: "nearest" });`,
      element,
    );
  }

  /**
   * Clicks an element with a real pointer click, once it is shown, enabled, in view (scrolled
   * to) and not covered (by a page transition, or by an element that is about to go).
   */
  async click(locator, what = String(locator)) {
    const end = Date.now() + WAIT_MS;
    for (;;) {
      await this.waitForTransitions();
      const element = await this.find(locator, what);
      try {
        await this.driver.wait(until.elementIsEnabled(element), WAIT_MS, `${what} to be enabled`);
        await this.scrollToView(element);
        await element.click();
        return element;
      } catch (error) {
        const retry = [
          "ElementNotInteractableError",
          "ElementClickInterceptedError",
          "StaleElementReferenceError",
        ].includes(error.name);
        if (!retry || Date.now() > end) {
          throw new Error(`clicking ${what}: ${error.name} ${error.message}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  /**
   * Types into an input (focused by a real click) after clearing it. A list that re-renders
   * may replace the input between finding and typing: then it is found again and typed anew.
   * An input that is still appearing (a sheet sliding and fading in) is not interactable for
   * its first frames: it is tried again until it is.
   */
  async type(locator, text, what = String(locator)) {
    const end = Date.now() + WAIT_MS;
    for (;;) {
      await this.waitForTransitions();
      const element = await this.find(locator, what);
      try {
        await element.clear();
        await element.sendKeys(text);
        return element;
      } catch (error) {
        const retry = ["StaleElementReferenceError", "ElementNotInteractableError"].includes(
          error.name,
        );
        if (!retry || Date.now() > end) {
          throw new Error(`typing into ${what}: ${error.name} ${error.message}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  /** The rendered text of the page's body (innerText: what the user can read). */
  async pageText() {
    return this.driver.executeScript("return document.body.innerText");
  }

  /** Runs `script` in the page and answers its result (for reading state only). */
  script(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  /** Runs an asynchronous script; the last argument is the callback that ends it. */
  asyncScript(script, ...args) {
    return this.driver.executeAsyncScript(script, ...args);
  }

  /** Sends a message over the command bridge as the page would; answers { ok, value | error }. */
  bridge(message) {
    return this.asyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.ombrel.postMessage(arguments[0]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: String((error && error.message) || error) }));`,
      message,
    );
  }

  /**
   * Waits for the page's pictures to decode and two frames to be drawn, so that a screenshot
   * shows what the DOM holds (the engine paints a little after the DOM changes). Gives up
   * after a few seconds: it serves screenshots, never a check.
   */
  async settle() {
    await this.asyncScript(`
      const done = arguments[arguments.length - 1];
      const frames = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
      Promise.race([
        Promise.all([...document.images].map((image) => image.decode().catch(() => null))),
        new Promise((resolve) => setTimeout(resolve, 3000)),
      ]).then(frames);`);
  }

  /**
   * The window as the user sees it (PNG, Base64), once the page has settled. Drawn without
   * compositing (machines without a GPU), the engine answers a screenshot after its next drawn
   * frame and now and then never does on a page that draws none: a one-pixel mark in the
   * corner changes every frame while the screenshot is taken.
   */
  async screenshot() {
    await this.settle();
    await this.script(`
      const mark = document.createElement("div");
      mark.setAttribute("data-e2e-frame-mark", "");
      mark.setAttribute("aria-hidden", "true");
      mark.style.cssText =
        "position:fixed;right:0;bottom:0;width:1px;height:1px;z-index:2147483647;pointer-events:none";
      document.documentElement.append(mark);
      let flip = false;
      const tick = () => {
        if (!mark.isConnected) return;
        flip = !flip;
        mark.style.background = flip ? "rgba(0,0,0,0.01)" : "rgba(0,0,0,0.02)";
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);`);
    try {
      return await this.driver.takeScreenshot();
    } finally {
      await this.script(
        "document.querySelectorAll('[data-e2e-frame-mark]').forEach((mark) => mark.remove())",
      ).catch(() => undefined);
    }
  }

  /** Reloads the page the way the user's reload does, and waits for it. */
  async reload() {
    await this.collectConsole();
    await this.driver.navigate().refresh();
    await this.waitForLoad();
  }

  /** History back, as the user's Back. */
  async back() {
    await this.driver.navigate().back();
  }

  /** Number of top-level windows the program shows. */
  async windowCount() {
    return (await this.driver.getAllWindowHandles()).length;
  }

  /** Keeps what the page logged so far (a full page load loses the page's own copy). */
  async collectConsole() {
    try {
      const entries = await this.driver.executeScript(
        "const e = window.__e2eConsole || []; const copy = e.slice(); e.length = 0; return copy;",
      );
      this.consoleLog.push(...entries);
    } catch {
      // the page is gone or busy; keep what we have
    }
  }

  /**
   * Saves a screenshot, the page's console and what the page shows under the artifacts
   * folder, named after `name`. Never throws: it runs while a failure is being reported.
   */
  async saveArtifacts(name) {
    const folder = setting("OMBREL_E2E_ARTIFACTS");
    mkdirSync(folder, { recursive: true });
    const base = join(
      folder,
      name
        .replace(/[^A-Za-z0-9._-]+/g, "-")
        .replace(/^-|-$/g, "")
        .slice(0, 100),
    );
    const saved = [];
    try {
      writeFileSync(`${base}.png`, await this.screenshot(), "base64");
      saved.push(`${base}.png`);
    } catch (error) {
      saved.push(`(no screenshot: ${error.message})`);
    }
    await this.collectConsole();
    let page = "";
    try {
      page =
        `url: ${await this.driver.getCurrentUrl()}\n` +
        `title: ${await this.driver.getTitle()}\n\n` +
        (await this.pageText());
    } catch (error) {
      page = `(page not readable: ${error.message})`;
    }
    const console = this.consoleLog.map((e) => `${e.at} [${e.level}] ${e.text}`).join("\n");
    writeFileSync(`${base}.console.txt`, console ? `${console}\n` : "(the page logged nothing)\n");
    writeFileSync(`${base}.page.txt`, `${page}\n`);
    saved.push(`${base}.console.txt`, `${base}.page.txt`);
    return saved;
  }

  /** Ends the WebDriver session, which closes the program. */
  async quit() {
    try {
      await this.driver.quit();
    } catch {
      // the program is gone already
    }
    if (this.singleInstance) {
      // The next single-instance copy must not find this one still holding the instance.
      await waitUntil("the program to end", WAIT_MS, () => singleInstancePrograms().length === 0);
    }
  }
}

/**
 * Running single-instance copies of the program started in this run (known by the run's own
 * runtime folder in their environment).
 */
function singleInstancePrograms() {
  const marker = `XDG_RUNTIME_DIR=${setting("XDG_RUNTIME_DIR")}`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (!args.includes("--automation-single-instance")) continue;
      if (readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(marker)) {
        found.push(Number(entry));
      }
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

/**
 * Starts a second copy of the program with `args`, as the desktop would, and waits for it to
 * end: with a copy already running it hands its command line over and exits.
 */
export function secondCopy(args) {
  const result = spawnSync(setting("OMBREL_E2E_PROGRAM"), args, {
    timeout: 30000,
    encoding: "utf8",
  });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    throw new Error(
      `second copy ${JSON.stringify(args)} ended with ${result.status}: ${result.stderr}`,
    );
  }
}
