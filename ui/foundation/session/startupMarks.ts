// Start-up moments of the sign-in screen, for the start-up benchmark only (the host asks for
// them; see reportStartupMark). "form": the first frame with the form in it has been drawn.
// "complete": the picture and every face in use are in, and the frame showing them is drawn.
import { useLayoutEffect, type RefObject } from "react";
import { reportStartupMark, startupMarksWanted } from "../transport/bridge";
import { afterNextFrame } from "../ui/afterFrame";

let reported = false;

function pictureIn(picture: HTMLImageElement | null): Promise<unknown> {
  if (!picture) return Promise.resolve();
  const loaded = picture.complete
    ? Promise.resolve()
    : new Promise((resolve) => {
        picture.addEventListener("load", resolve, { once: true });
        picture.addEventListener("error", resolve, { once: true });
      });
  return loaded.then(() => picture.decode()).catch(() => undefined);
}

/**
 * Reports the sign-in screen's start-up moments, once per page load, when they are wanted. A
 * layout effect runs as the form enters the document, before it is drawn, so the next frame is
 * the first one with the form; a passive effect would run after that frame and count one more.
 */
export function useStartupMarks(picture: RefObject<HTMLImageElement | null>) {
  useLayoutEffect(() => {
    if (reported || !startupMarksWanted()) return;
    reported = true;
    reportStartupMark("mounted");
    afterNextFrame(() => reportStartupMark("form"));
    const fonts = "fonts" in document ? document.fonts.ready : Promise.resolve();
    void Promise.all([fonts, pictureIn(picture.current)]).then(() =>
      afterNextFrame(() => reportStartupMark("complete")),
    );
  }, [picture]);
}
