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
