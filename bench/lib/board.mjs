// The board in a benchmark: timing a board search in the page (from the last key press of a word
// typed into the board's search box to the first highlighted result in the document and to the
// frame after it), and bringing the columns back to their start before a drag.

const WATCH_SEARCH = `
  window.__search = null;
  window.__lastKey = 0;
  window.__searchKeys = () => { window.__lastKey = performance.now(); };
  document.addEventListener('keydown', window.__searchKeys, true);
  const found = () => document.querySelector('[data-status-columns] button[data-card] mark');
  const observer = new MutationObserver(() => {
    if (!found()) return;
    observer.disconnect();
    const dom = performance.now();
    requestAnimationFrame(() => setTimeout(() => { window.__search = { dom, frame: performance.now(), key: window.__lastKey }; }, 0));
  });
  observer.observe(document.body, { childList: true, subtree: true });`;

/** Types `word` into `box` (the board's search box, emptied by the caller); { dom, frame } in ms. */
export async function timeBoardSearch(app, box, word, timeoutMs = 120000) {
  await app.script(WATCH_SEARCH);
  await box.sendKeys(word);
  const seen = await app.waitFor(
    `highlighted results for "${word}"`,
    () => app.script("return window.__search"),
    timeoutMs,
  );
  await app.script(
    "document.removeEventListener('keydown', window.__searchKeys, true)",
  );
  return { dom: seen.dom - seen.key, frame: seen.frame - seen.key };
}

/**
 * Scrolls the board's row of columns back to its start and waits for the frame. The first case's
 * selection may have scrolled the row sideways to another column, and a column out of the row's
 * view is not laid out (no rect to press on).
 */
export async function boardRowToStart(app) {
  await app.asyncScript(`
    const done = arguments[arguments.length - 1];
    for (let e = document.querySelector('section[data-column]'); e; e = e.parentElement) {
      if (e.scrollLeft > 0) e.scrollLeft = 0;
    }
    requestAnimationFrame(() => setTimeout(done, 0));`);
}
