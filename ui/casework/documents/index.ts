export {
  MAX_UPLOAD_BYTES,
  downloadDocument,
  formatFileSize,
  readCaseDocuments,
  saveBytes,
  startBatch,
  uploadDocument,
  uploadOutcome,
  uploadStateText,
  type Batch,
  type CaseDocument,
  type UploadItem,
  type UploadState,
} from "./documents";
export { useCaseUploads, type CaseUploads, type CaseUploadsOptions } from "./useCaseUploads";
export { CaseDropTarget, type CaseDropTargetProps } from "./CaseDropTarget";
export { DocumentsTab, documentDetails, type DocumentsTabProps } from "./DocumentsTab";
