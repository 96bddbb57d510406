/**
 * The element that floating things which come and go at pointer speed (a dragged card's copy)
 * are drawn into: one empty element kept at the end of the body. Adding a child to the body
 * itself, or taking one away, restyles the whole page here (12–15 ms each time, at a drag's
 * start and again at its drop); inside this layer it costs nothing.
 */
export function overlayLayer(): HTMLElement {
  let layer = document.body.querySelector<HTMLElement>(":scope > [data-overlay-layer]");
  if (!layer) {
    layer = document.createElement("div");
    layer.setAttribute("data-overlay-layer", "");
    document.body.append(layer);
  }
  return layer;
}
