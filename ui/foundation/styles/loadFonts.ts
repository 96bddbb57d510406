// The bundled faces, loaded before the first screen is drawn so no heading or caption shows
// first in a fallback face and then jumps. The first screen's faces travel inside the style sheet
// (see vite.config.ts), so this takes milliseconds; a face that fails to load never holds the UI
// back for long.

/**
 * One entry per face the first screens (sign-in, forgot password, the start placeholder) use,
 * the Latin files, which hold a space. The workspace loads its handwritten face with its code.
 */
const FIRST_SCREEN_FACES = ['400 1em "Geist Variable"', '600 1em "Fraunces Variable"'];

/** Resolves once the faces are loaded, or after `limitMs` at the latest. */
export function loadBundledFonts(limitMs = 1500): Promise<void> {
  if (typeof document === "undefined" || !("fonts" in document)) return Promise.resolve();
  const loaded = Promise.allSettled(FIRST_SCREEN_FACES.map((face) => document.fonts.load(face)));
  const limit = new Promise((resolve) => setTimeout(resolve, limitMs));
  return Promise.race([loaded, limit]).then(() => undefined);
}
