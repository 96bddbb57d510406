// The page's content security policy, seen from a signed-in page: injected script does not
// run and the page cannot reach the service itself, while the host's bridge can.
import assert from "node:assert/strict";
import { flow, signInAs } from "../lib/flow.mjs";
import { officeAccount } from "../lib/service.mjs";

flow(
  "the page runs no injected script and reaches the service only through the host",
  async (app) => {
    const account = officeAccount(1);
    await signInAs(app, account);

    // An inline script runs as soon as it is inserted, or never.
    const injected = await app.asyncScript(`
    const done = arguments[arguments.length - 1];
    document.addEventListener('securitypolicyviolation', (e) => {
      if (e.violatedDirective.startsWith('script-src')) done({ ran: window.__e2eInjected === true, directive: e.violatedDirective });
    });
    const script = document.createElement('script');
    script.textContent = 'window.__e2eInjected = true';
    document.body.appendChild(script);
    if (window.__e2eInjected === true) done({ ran: true });`);
    assert.equal(injected.ran, false, "the injected script ran");

    // The fetch must be stopped by the policy itself (a violation of connect-src), not by some
    // other failure such as the page's engine not trusting the service's certificate.
    const origin = process.env.OMBREL_E2E_ORIGIN;
    const direct = await app.asyncScript(
      `const done = arguments[arguments.length - 1];
     const origin = arguments[0];
     const violation = new Promise((resolve) => {
       document.addEventListener('securitypolicyviolation', (e) => {
         if (e.blockedURI.startsWith(origin)) resolve(e.violatedDirective);
       });
       setTimeout(() => resolve(null), 5000); // only reached when no violation comes at all
     });
     fetch(origin + '/api/me', { credentials: 'include' }).then(
       (r) => done({ reached: true, status: r.status }),
       (e) => violation.then((directive) => done({ reached: false, directive, error: String(e) })));`,
      origin,
    );
    assert.equal(
      direct.reached,
      false,
      `the page reached the service itself: ${JSON.stringify(direct)}`,
    );
    assert.equal(direct.directive, "connect-src", JSON.stringify(direct));

    // The same request through the host carries the session the user signed in with.
    const reply = await app.bridge({
      cmd: "api_request",
      args: { request: { method: "GET", path: "/api/me" } },
    });
    assert.equal(reply.ok, true, JSON.stringify(reply));
    assert.equal(reply.value.status, 200);
    const me = JSON.parse(Buffer.from(reply.value.body, "base64").toString("utf8"));
    assert.equal(me.user.email, account.email);
  },
);
