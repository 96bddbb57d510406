// Figures (no assertions): the labels screen of an office with 400 labels, in the real program.
// The office's labels are topped up to 400 through the service; then the screen is opened
// from the sidebar several times. Measured in the page: from the moment the list's answer has
// been read (its text resolved) to the first rows in the document, to the frame that shows
// them, and to all 400 rows in the document.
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
  const since = () => performance.now() - window.__labelsAt;
  const out = {};
  const all = () => {
    if (rows() < count) return void setTimeout(all, 0);
    out.all = since();
    done(out);
  };
  const first = () => {
    if (window.__labelsAt === null || rows() === 0) return void setTimeout(first, 0);
    out.first = since();
    // The frame that shows them.
    requestAnimationFrame(() => setTimeout(() => { out.frame = since(); all(); }, 0));
  };
  first();`;

test(
  "the labels screen of an office with 400 labels",
  { timeout: 600000 },
  async () => {
    const account = demoAccount("admin of its first office", (a) => {
      const first = a.organizations.find((o) => o.slug !== "admin");
      return (
        first && (first.role === "admin" || first.role === "platform_admin")
      );
    });
    const service = await ServiceSession.signIn(account);
    const app = await Program.start();
    try {
      const office = account.organizations.find((o) => o.slug !== "admin");
      const query = `organizationId=${encodeURIComponent(office.id)}`;
      const existing = (await service.get(`/api/crm/labels?${query}`)).labels
        .length;
      const groups = [
        "Housing",
        "Benefits",
        "Immigration",
        "Health",
        "Taxes",
        "Transit",
        "Schools",
        "Seniors",
      ];
      const palette = [
        "#7B3FC4",
        "#9D6FE0",
        "#E0609A",
        "#B0367A",
        "#F07A5A",
        "#E9A21B",
        "#5E9E67",
        "#3FA89A",
        "#4A9AD1",
        "#8A6A55",
        null,
      ];
      for (let i = existing; i < COUNT; i++) {
        const group = i % 5 === 0 ? null : groups[i % groups.length];
        const name = `${group ? `${group}/` : ""}Bench label ${i}`;
        const answer = await requestService(
          connection(),
          "POST",
          `/api/crm/labels?${query}`,
          {
            cookie: service.cookie,
            body: {
              name,
              color: palette[i % palette.length],
              description: i % 3 ? `Used for bench case ${i}` : null,
            },
          },
        );
        if (answer.status !== 201)
          throw new Error(`creating ${name}: ${answer.status} ${answer.text}`);
      }
      const total = (await service.get(`/api/crm/labels?${query}`)).labels
        .length;

      await signInAs(app, account);
      const first = [];
      const frame = [];
      const all = [];
      for (let round = 0; round < ROUNDS; round++) {
        await app.script(HOOK);
        await app.click(workspace.navItem("labels"), "Labels");
        const figures = await app.asyncScript(MEASURE, total);
        first.push(figures.first);
        frame.push(figures.frame);
        all.push(figures.all);
        await app.click(workspace.navItem("appointments"), "Appointments");
        await app.find(
          By.xpath('//*[normalize-space(.)="No appointments yet"]'),
          "the appointments page",
        );
      }
      const list = (xs) => xs.map(fmt).join(", ");
      console.log(
        `# load average: ${readFileSync("/proc/loadavg", "utf8").trim()}`,
      );
      console.log(
        `labels screen with ${total} labels, data read -> first rows in the document (ms, median of ${ROUNDS}): ${fmt(median(first))}  [${list(first)}]`,
      );
      console.log(
        `  data read -> the frame that shows them (ms; target <= 100): ${fmt(median(frame))}  [${list(frame)}]`,
      );
      console.log(
        `  data read -> all ${total} rows in the document (ms): ${fmt(median(all))}  [${list(all)}]`,
      );
    } finally {
      await app.quit();
      await service.signOut();
    }
  },
);
