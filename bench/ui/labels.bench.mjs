// Figures (no assertions): the labels screen of an office with 400 labels, in the real program.
// The office's labels are topped up to 400 through the service; then the screen is opened
// from the sidebar several times. Measured in the page: from the moment the list's answer has
// been read (its text resolved) to the moment the 400 rows are in the document, and to the
// next frame after that.
import { test } from "node:test";
import { readFileSync } from "node:fs";
import { Program, By } from "../../e2e/lib/program.mjs";
import { signInAs, workspace } from "../../e2e/lib/flow.mjs";
import { requestService } from "../../e2e/lib/net.mjs";
import { demoAccount, ServiceSession } from "../../e2e/lib/service.mjs";

const COUNT = 400;
const ROUNDS = 7;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x) => x.toFixed(1);

const connection = () => ({
  serviceUrl: process.env.OMBREL_E2E_SERVICE,
  ca: readFileSync(process.env.OMBREL_E2E_CA),
});

const HOOK = `
  if (!window.__labelsHook) {
    window.__labelsHook = true;
    const text = Response.prototype.text;
    Response.prototype.text = function () {
      return text.call(this).then((value) => {
        if (value.startsWith('{"labels"')) window.__labelsAt = performance.now();
        return value;
      });
    };
  }
  window.__labelsAt = null;`;

const MEASURE = `
  const [count, done] = arguments;
  const rows = () => document.querySelectorAll("li[data-label-id]").length;
  const poll = () => {
    if (window.__labelsAt !== null && rows() >= count) {
      const inDom = performance.now();
      requestAnimationFrame(() => setTimeout(() =>
        done({ dom: inDom - window.__labelsAt, frame: performance.now() - window.__labelsAt }), 0));
      return;
    }
    // A MutationObserver would run after React's commit too; polling each task keeps it simple.
    setTimeout(poll, 0);
  };
  poll();`;

test("the labels screen of an office with 400 labels", { timeout: 600000 }, async () => {
  const account = demoAccount("admin of its first office", (a) => {
    const first = a.organizations.find((o) => o.slug !== "admin");
    return first && (first.role === "admin" || first.role === "platform_admin");
  });
  const service = await ServiceSession.signIn(account);
  const app = await Program.start();
  try {
    const office = account.organizations.find((o) => o.slug !== "admin");
    const query = `organizationId=${encodeURIComponent(office.id)}`;
    const existing = (await service.get(`/api/crm/labels?${query}`)).labels.length;
    const groups = ["Housing", "Benefits", "Immigration", "Health", "Taxes", "Transit", "Schools", "Seniors"];
    const palette = ["#7B3FC4", "#9D6FE0", "#E0609A", "#B0367A", "#F07A5A", "#E9A21B", "#5E9E67", "#3FA89A", "#4A9AD1", "#8A6A55", null];
    for (let i = existing; i < COUNT; i++) {
      const group = i % 5 === 0 ? null : groups[i % groups.length];
      const name = `${group ? `${group}/` : ""}Bench label ${i}`;
      const answer = await requestService(connection(), "POST", `/api/crm/labels?${query}`, {
        cookie: service.cookie,
        body: { name, color: palette[i % palette.length], description: i % 3 ? `Used for bench case ${i}` : null },
      });
      if (answer.status !== 201) throw new Error(`creating ${name}: ${answer.status} ${answer.text}`);
    }
    const total = (await service.get(`/api/crm/labels?${query}`)).labels.length;

    await signInAs(app, account);
    const dom = [];
    const frame = [];
    for (let round = 0; round < ROUNDS; round++) {
      await app.script(HOOK);
      await app.click(workspace.navItem("labels"), "Labels");
      const figures = await app.asyncScript(MEASURE, total);
      dom.push(figures.dom);
      frame.push(figures.frame);
      await app.click(workspace.navItem("appointments"), "Appointments");
      await app.find(By.xpath('//*[normalize-space(.)="No appointments yet"]'), "the appointments page");
    }
    const list = (xs) => xs.map(fmt).join(", ");
    console.log(`# load average: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
    console.log(`labels screen with ${total} labels, data read -> rows in the document (ms, median of ${ROUNDS}; target <= 100): ${fmt(median(dom))}  [${list(dom)}]`);
    console.log(`  data read -> next frame drawn (ms): ${fmt(median(frame))}  [${list(frame)}]`);
  } finally {
    await app.quit();
    await service.signOut();
  }
});
