// The colours offered for labels, and the ink of a label without one.

export const labelPalette = [
  "#7B3FC4",
  "#9D6FE0",
  "#E0609A",
  "#B0367A",
  "#F07A5A",
  "#E9A21B",
  "#5E9E67",
  "#3FA89A",
  "#4A9AD1",
  "#8A6A55",
] as const;

/** Plain kraft paper: the ink of a label that has no colour. */
export const neutralLabelInk = "#A8957D";

/** The background of an uncoloured chip. */
export const kraftPaper = "#F3E7D3";
