// The password reset: asked for in the program, finished in the browser, and back in the
// program through the sign-in link to sign in with the new password.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  flow,
  By,
  byButton,
  byText,
  signIn,
  MISMATCH,
  expectSignInScreen,
  expectWorkspace,
  submitSignIn,
} from "../lib/flow.mjs";
import {
  openServicePage,
  resetLinkFor,
  spareOfficeAccount,
  submitServiceForm,
} from "../lib/service.mjs";

flow(
  "a password reset finished in the browser leads back to the program to sign in anew",
  async (app) => {
    const account = spareOfficeAccount();
    const newPassword = "a-new-password-for-e2e";

    await expectSignInScreen(app);
    await app.click(byText("Forgot password?", "a"), "the forgot-password link");
    await app.waitForPath("/forgot-password");
    await app.find(byText("Forgot password", "h1"), "the forgot-password screen");
    assert.equal(await app.driver.getTitle(), "Reset password — Ombrel CRM");
    await app.type(By.css('input[name="email"]'), account.email, "the e-mail field");
    await app.click(byButton("Send reset link"), "Send reset link");
    await app.find(
      byText("If that email has an account, a reset link is on its way."),
      "the notice that the link is on its way",
    );

    // The mail, and the browser: the reset page, then the new password.
    const link = await app.waitFor("the reset mail", async () => resetLinkFor(account.email));
    const form = await openServicePage(link);
    assert.equal(form.status, 200, form.text);
    assert.ok(form.text.includes("Choose a new password"), form.text);
    const token = new URL(link).searchParams.get("token");
    const done = await submitServiceForm("/reset-password", {
      token,
      password: newPassword,
      confirm: newPassword,
    });
    assert.equal(done.status, 200, done.text);
    assert.ok(done.text.includes('href="ombrel://sign-in"'), "the page does not lead back");

    // The browser hands the link to the desktop, which hands it to the running program.
    const opened = spawnSync("gio", ["open", "ombrel://sign-in"], {
      encoding: "utf8",
      timeout: 30000,
    });
    assert.equal(opened.status, 0, `gio open: ${opened.stderr}`);
    await expectSignInScreen(app);

    // The old password is gone, the new one opens the workspace.
    await submitSignIn(app, account.email, account.password);
    assert.equal(await (await app.find(signIn.error, "the sign-in error")).getText(), MISMATCH);
    await submitSignIn(app, account.email, newPassword);
    await expectWorkspace(app);
  },
  { singleInstance: true },
);
