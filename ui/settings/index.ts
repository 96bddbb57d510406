// The office settings subsystem's public face for the other subsystems and the shell.

// Labels
export type { LabelRecord } from "./labels/record";
export { readLabel, readLabelList } from "./labels/record";
export { LabelChip, chipParts, type ChipLabel, type LabelChipProps } from "./labels/LabelChip";
export { groupLabels, type LabelGroup } from "./labels/grouping";
export { normalizeLabelName, isValidLabelName, fullLabelName } from "./labels/names";
export { labelPalette, neutralLabelInk } from "./labels/palette";
export { LabelsPage, labelsLoader } from "./labels/LabelsPage";
