// The office settings subsystem's public face: what other subsystems may use.
export {
  archiveTemplate,
  createTemplate,
  loadTemplates,
  normalizeTemplate,
  templatesClient,
  TemplateRequestError,
  updateTemplate,
  type ReplyTemplate,
  type TemplateInput,
  type TemplateRequestReason,
  type TemplatesClient,
} from "./templates/client";
export {
  applyTemplate,
  fillTemplate,
  findBraceTrigger,
  findSlashTrigger,
  hasUnfilledSlots,
  insertField,
  mergeFields,
  searchTemplates,
  type MergeField,
  type TemplateContext,
  type Trigger,
} from "./templates/text";
export { SlotEditor, type SlotEditorProps } from "./templates/SlotEditor";
export { TemplateComposer, type TemplateComposerProps } from "./templates/TemplateComposer";
export { TemplatesScreen } from "./templates/TemplatesScreen";

// Labels
export type { LabelRecord } from "./labels/record";
export { readLabel, readLabelList } from "./labels/record";
export { LabelChip, chipParts, type ChipLabel, type LabelChipProps } from "./labels/LabelChip";
export { groupLabels, type LabelGroup } from "./labels/grouping";
export { normalizeLabelName, isValidLabelName, fullLabelName } from "./labels/names";
export { labelPalette, neutralLabelInk } from "./labels/palette";
export { LabelsPage, labelsLoader } from "./labels/LabelsPage";
