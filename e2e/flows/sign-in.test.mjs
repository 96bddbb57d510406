// Signing in through the real form, against the real service.
import assert from "node:assert/strict";
import {
  flow,
  signIn,
  MISMATCH,
  expectSignInScreen,
  submitSignIn,
  expectWorkspace,
  currentOfficeName,
  byText,
} from "../lib/flow.mjs";
import { officeAccount, ServiceSession, officesOf } from "../lib/service.mjs";
import { expectAccessible } from "../lib/axe.mjs";

flow(
  "a wrong password is refused until the user types; the right one opens the first office",
  async (app) => {
    const account = officeAccount(1);
    await expectSignInScreen(app);
    assert.equal(await app.driver.getTitle(), "Sign in — Ombrel CRM");
    await expectAccessible(app, "the sign-in screen");

    // Typing in either field takes the message away.
    for (const [field, name] of [
      [signIn.password, "the password field"],
      [signIn.email, "the e-mail field"],
    ]) {
      await submitSignIn(app, account.email, `${account.password}-wrong`);
      const error = await app.find(signIn.error, "the sign-in error");
      assert.equal(await error.getText(), MISMATCH);
      assert.equal(await app.path(), "/login");
      const password = await app.find(signIn.password);
      assert.equal(await password.getAttribute("aria-invalid"), "true");
      assert.equal(await password.getAttribute("aria-describedby"), "sign-in-error");

      await (await app.find(field, name)).sendKeys("x");
      await app.waitFor("the error to go", async () => !(await app.isShown(signIn.error)));
      assert.equal(await (await app.find(signIn.password)).getAttribute("aria-invalid"), null);
    }

    await expectAccessible(app, "the sign-in screen with its error");
    await submitSignIn(app, account.email, account.password);
    await expectWorkspace(app);
    await expectAccessible(app, "the workspace frame");

    // The office shown is the account's first riding office, as the service lists them.
    const service = await ServiceSession.signIn(account);
    const [first] = await officesOf(service);
    await service.signOut();
    await app.waitFor(
      "the first office in the switcher",
      async () => (await currentOfficeName(app)) === first.name,
    );
    assert.equal(await app.script("return sessionStorage.getItem('crm-active-org-id')"), first.id);
  },
);

flow(
  "the form checks the address itself: 'maya' gets a message under the field and nothing is sent",
  async (app) => {
    const account = officeAccount(1);
    await expectSignInScreen(app);
    // Counts the page's sign-in requests as they cross the bridge (reading only; each is passed on).
    await app.script(`
    const handler = window.webkit.messageHandlers.ombrel;
    // Held, so the engine keeps handing out this same handler object (and its new postMessage).
    window.__e2eHandler = handler;
    const post = handler.postMessage.bind(handler);
    window.__e2eSignIns = 0;
    handler.postMessage = (message) => {
      const path = message && message.args && message.args.request && message.args.request.path;
      if (path === "/api/auth/sign-in/email") window.__e2eSignIns += 1;
      return post(message);
    };`);
    const signIns = () => app.script("return window.__e2eSignIns");
    assert.equal(
      await app.script("return window.webkit.messageHandlers.ombrel === window.__e2eHandler"),
      true,
      "the bridge handler is the counted one",
    );

    await submitSignIn(app, "maya", account.password);
    const problem = await app.find(
      byText("Enter a full email address, like name@example.ca.", "p"),
      "the message under the e-mail field",
    );
    assert.equal(await problem.getAttribute("id"), "sign-in-email-problem");
    const email = await app.find(signIn.email);
    assert.equal(await email.getAttribute("aria-invalid"), "true");
    assert.equal(await email.getAttribute("aria-describedby"), "sign-in-email-problem");
    await app.waitFor(
      "the focus on the e-mail field",
      async () =>
        (await app.script("return document.activeElement && document.activeElement.name")) ===
        "email",
    );
    assert.equal(await app.isShown(signIn.error), false);
    await expectAccessible(app, "the sign-in form with a field message");

    // An empty form: the same, for the first field.
    await (await app.find(signIn.email)).clear();
    await (await app.find(signIn.password)).clear();
    await app.click(signIn.submit, "the Sign in button");
    await app.find(byText("Enter your email address.", "p"), "the message for an empty address");

    // A later request that must come after any earlier one: a well-formed wrong password is sent
    // and refused; only that one crossed the bridge.
    await submitSignIn(app, account.email, `${account.password}-wrong`);
    await app.find(signIn.error, "the sign-in error");
    assert.equal(await app.path(), "/login");
    assert.equal(await signIns(), 1);
    // After the refusal the focus is on the password, ready to be typed again.
    await app.waitFor(
      "the focus on the password field",
      async () =>
        (await app.script("return document.activeElement && document.activeElement.name")) ===
        "password",
    );
  },
);
