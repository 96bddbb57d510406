// Evaluated first of the UI's modules (see main.tsx): what the first screen waits for is asked
// for before React and the router are evaluated, so that it is in by the time they are.
import { askSessionEarly } from "./foundation/session/earlySession";
import { loadBundledFonts } from "./foundation/styles/loadFonts";

askSessionEarly();

/** The first screen's faces (see loadBundledFonts). */
export const firstScreenFaces = loadBundledFonts();
