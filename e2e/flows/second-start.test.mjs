// Second starts of the program while it runs: the sign-in link and a plain start.
import assert from "node:assert/strict";
import {
  flow,
  byText,
  workspace,
  signInAs,
  expectSignInScreen,
  expectWorkspace,
} from "../lib/flow.mjs";
import { secondCopy } from "../lib/program.mjs";
import { officeAccount } from "../lib/service.mjs";

async function expectOneVisibleWindow(app) {
  assert.equal(await app.windowCount(), 1, "the program opened another window");
  assert.equal(await app.script("return document.visibilityState"), "visible");
  assert.equal(await app.script("return document.hasFocus()"), true, "the window has no focus");
}

flow(
  "a second start with the sign-in link brings the window forward on sign-in; one without opens nothing",
  async (app) => {
    // Signed out, on another screen: the link shows the sign-in form.
    await expectSignInScreen(app);
    await app.click(byText("Forgot password?", "a"), "the forgot-password link");
    await app.waitForPath("/forgot-password");
    await app.find(byText("Forgot password", "h1"), "the forgot-password screen");
    secondCopy(["ombrel://sign-in"]);
    await expectSignInScreen(app);
    await expectOneVisibleWindow(app);

    // Signed in, on a workspace page.
    await signInAs(app, officeAccount(1));
    await app.click(workspace.navItem("appointments"), "Appointments");
    await expectWorkspace(app, "/dashboard/appointments");

    // A plain second start is answered before it ends: nothing changes in the running one.
    secondCopy([]);
    assert.equal(await app.path(), "/dashboard/appointments");
    await expectOneVisibleWindow(app);

    // The link goes to "/login", whose loader sends a signed-in user on to the workspace
    // (the router settles the redirect before it changes the address).
    secondCopy(["ombrel://sign-in"]);
    await expectWorkspace(app, "/dashboard");
    await expectOneVisibleWindow(app);
  },
  { singleInstance: true },
);
