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
