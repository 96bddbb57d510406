// Notes in the page the moment each answer of the host's bridge arrives, so that a benchmark can
// count a render from its data rather than from the click that asked for it. The page looks its
// bridge handler up on every call, and the engine may hand out a fresh handler object after a
// garbage collection, so a postMessage set on the object itself would silently stop being called:
// the shared prototype's postMessage is wrapped (the object's own only when the prototype's cannot
// be replaced). The last 256 arrivals are kept in window.__benchAnswers.

/** Script text that installs the watch (once); leaves `window.__benchAnswers.hooked`. */
export const INSTALL_ANSWER_WATCH = `
  if (!window.__benchAnswers) {
    const answers = (window.__benchAnswers = []);
    answers.hooked = false;
    try {
      const handler = window.webkit.messageHandlers.ombrel;
      const wrap = (post) => function (message) {
        const path = message && message.args && message.args.request && message.args.request.path;
        const promise = post.call(this, message);
        if (typeof path === "string" && promise && typeof promise.then === "function") {
          promise.then(() => {
            answers.push({ path, at: performance.now() });
            if (answers.length > 256) answers.splice(0, answers.length - 256);
          }, () => undefined);
        }
        return promise;
      };
      const proto = Object.getPrototypeOf(handler);
      let wrapped = null;
      if (proto && !Object.prototype.hasOwnProperty.call(handler, "postMessage")) {
        wrapped = wrap(proto.postMessage);
        try {
          proto.postMessage = wrapped;
        } catch (e) {
          // read-only: the object's own instead
        }
      }
      if (window.webkit.messageHandlers.ombrel.postMessage !== wrapped) {
        wrapped = wrap(handler.postMessage);
        handler.postMessage = wrapped;
      }
      answers.hooked = window.webkit.messageHandlers.ombrel.postMessage === wrapped;
    } catch (e) {
      answers.hooked = false;
    }
  }`;

/** Installs the watch; answers whether answers can be watched in this page. */
export const WATCH_ANSWERS = `${INSTALL_ANSWER_WATCH}
  return window.__benchAnswers.hooked;`;

/** Forgets the arrivals noted so far. */
export const FORGET_ANSWERS =
  "if (window.__benchAnswers) window.__benchAnswers.length = 0;";

/** The arrivals noted so far: [{ path, at }]. */
export const READ_ANSWERS =
  "return window.__benchAnswers ? window.__benchAnswers.slice() : [];";
