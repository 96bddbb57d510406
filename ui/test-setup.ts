import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  window.sessionStorage.clear();
  document.documentElement.removeAttribute("data-nav");
});

// The document has no layout here, so there is nothing to scroll; the windowed lists still ask
// for their scroll position to be kept, which the test window would report as missing.
window.scrollTo = () => {};
