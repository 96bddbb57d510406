// The reply composer's template picker in the running program, with real keys. No case screen
// mounts the composer yet, so the flow injects a small harness that mounts it (built from
// bench/ui/templates-harness.tsx); the picker loads the office's templates through the
// program's bridge from the service.
import assert from "node:assert/strict";
import { dirname } from "node:path";
import { flow, By, signInAs } from "../lib/flow.mjs";
import { expectAccessible } from "../lib/axe.mjs";
import { officeAccount, officesOf, ServiceSession } from "../lib/service.mjs";
import { clickBody, templatesHarnessSource } from "../../bench/ui/templates-harness.mjs";

const composer = {
  body: By.css('#ombrel-harness textarea[aria-label="Reply message"]'),
  picker: By.css('#ombrel-harness [role="listbox"][aria-label="Reply templates"]'),
  options: By.css('#ombrel-harness [role="listbox"][aria-label="Reply templates"] [role="option"]'),
  subject: By.css('#ombrel-harness textarea[aria-label="Subject"]'),
};

flow(
  "typing / in a composer opens the picker, and Enter applies the first template filled in",
  async (app) => {
    const harness = templatesHarnessSource(dirname(process.env.OMBREL_E2E_PROGRAM));
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    try {
      const [office] = await officesOf(service);
      const answer = await service.get(
        `/api/crm/templates?organizationId=${encodeURIComponent(office.id)}`,
      );
      const [first] = Array.isArray(answer) ? answer : answer.templates;
      await signInAs(app, account);
      await app.script(`${harness}\n;return true;`);
      const context = {
        constituentName: "Ana María Lopez",
        caseNumber: "O-4242",
        stafferName: account.name,
      };
      await app.script(
        "window.__ombrelHarness.mountComposer({ officeId: arguments[0], context: arguments[1] });",
        office.id,
        context,
      );
      const body = await clickBody(app);
      await body.sendKeys("/");
      await app.find(composer.picker, "the template picker");
      await app.waitFor("the office's templates in the picker", async () => {
        // The picker builds a long list a page at a time; every option tells the list's size.
        const [option] = await app.driver.findElements(composer.options);
        const size = option ? Number(await option.getAttribute("aria-setsize")) : 0;
        return size === (Array.isArray(answer) ? answer : answer.templates).length;
      });
      const active = await app.script(
        "const id = document.querySelector('#ombrel-harness textarea[aria-label=\"Reply message\"]').getAttribute('aria-activedescendant'); return id && document.getElementById(id).textContent;",
      );
      assert.ok(active.startsWith(first.name), `the active option is ${active}`);
      await expectAccessible(app, "an open template picker");

      await body.sendKeys("\uE007"); // Enter
      const filled = (text) =>
        text
          .replaceAll("{first_name}", "Ana")
          .replaceAll("{case_id}", context.caseNumber)
          .replaceAll("{staffer_name}", account.name);
      await app.waitFor(
        "the template in the body",
        async () => (await body.getAttribute("value")) === filled(first.body),
      );
      assert.equal(await app.isShown(composer.picker), false);
      if (first.subject) {
        assert.equal(
          await (await app.find(composer.subject)).getAttribute("value"),
          filled(first.subject),
        );
      }
      const caret = await app.script(
        "const a = document.activeElement; return [a.getAttribute('aria-label'), a.selectionStart, a.value.length];",
      );
      assert.deepEqual(caret, [
        "Reply message",
        filled(first.body).length,
        filled(first.body).length,
      ]);
    } finally {
      await service.signOut();
    }
  },
);
