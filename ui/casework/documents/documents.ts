// Case documents: the record read from the case detail, size texts, the upload rules and
// requests, and the download that hands the bytes to the platform to save.
import { type ApiBytes, apiFetch, apiFetchBytes } from "../../foundation/transport/api";

/** The largest file the client sends: 25 MiB. */
export const MAX_UPLOAD_BYTES = 25 * 1024 * 1024;

export interface CaseDocument {
  id: string;
  filename: string;
  sizeBytes: number | null;
  uploadedByName: string | null;
  uploadedAt: string | null;
  createdAt: string | null;
}

function text(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** The documents of a case detail; elements without an id or a file name are dropped. */
export function readCaseDocuments(value: unknown): CaseDocument[] {
  if (!Array.isArray(value)) return [];
  const documents: CaseDocument[] = [];
  for (const raw of value) {
    if (!raw || typeof raw !== "object") continue;
    const item = raw as Record<string, unknown>;
    const id = text(item.id);
    // The name is kept as sent: it is what the file is saved under.
    const filename =
      typeof item.filename === "string" && item.filename.trim() !== "" ? item.filename : null;
    if (id === null || filename === null) continue;
    const size = item.sizeBytes;
    documents.push({
      id,
      filename,
      sizeBytes: typeof size === "number" && Number.isFinite(size) && size >= 0 ? size : null,
      uploadedByName: text(item.uploadedByName),
      uploadedAt: text(item.uploadedAt),
      createdAt: text(item.createdAt),
    });
  }
  return documents;
}

/** "512 B", "2 KB", "5.0 MB"; nothing for an absent or empty size. */
export function formatFileSize(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export type UploadState = "uploading" | "done" | "too_large" | "unavailable" | "failed";

export interface UploadItem {
  id: string;
  name: string;
  size: number;
  state: UploadState;
}

export const uploadStateText: Record<UploadState, string> = {
  uploading: "Uploading…",
  done: "Attached",
  too_large: "Larger than 25 MB.",
  unavailable: "File storage isn't set up on this server.",
  failed: "Couldn't upload. Try again.",
};

function randomId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function")
    return crypto.randomUUID();
  return `upload-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export interface Batch {
  /** The new items, in the order of the files, each with its file. */
  items: Array<{ item: UploadItem; file: File }>;
  /** The upload list once the batch starts. */
  list: UploadItem[];
}

/**
 * Starts a batch: one item per file ("too_large" above the limit, else "uploading"); the
 * list becomes the new items followed by the earlier items that are still uploading.
 */
export function startBatch(files: readonly File[], earlier: readonly UploadItem[]): Batch {
  const items = files.map((file) => ({
    file,
    item: {
      id: randomId(),
      name: file.name,
      size: file.size,
      state: (file.size > MAX_UPLOAD_BYTES ? "too_large" : "uploading") as UploadState,
    },
  }));
  return {
    items,
    list: [...items.map((i) => i.item), ...earlier.filter((item) => item.state === "uploading")],
  };
}

/** The outcome of an upload answered with this status, or with none (null). */
export function uploadOutcome(status: number | null): UploadState {
  if (status === null) return "failed";
  if (status >= 200 && status <= 299) return "done";
  if (status === 413) return "too_large";
  if (status === 503) return "unavailable";
  return "failed";
}

const office = (organizationId: string) => `organizationId=${encodeURIComponent(organizationId)}`;

/** Sends one file to the case; resolves with its outcome, never rejects. */
export async function uploadDocument(
  organizationId: string,
  caseId: string,
  file: File,
): Promise<UploadState> {
  const form = new FormData();
  form.append("file", file, file.name);
  try {
    const response = await apiFetch(
      `/api/crm/cases/${encodeURIComponent(caseId)}/documents?${office(organizationId)}`,
      { method: "POST", body: form },
    );
    return uploadOutcome(response.status);
  } catch {
    return uploadOutcome(null);
  }
}

/**
 * Saves bytes under a file name the way a web view does: a temporary object link with that
 * download name, clicked, and released once the platform has taken the bytes.
 */
export function saveBytes(bytes: Blob, filename: string): void {
  const url = URL.createObjectURL(bytes);
  const link = document.createElement("a");
  link.href = url;
  link.download = filename;
  link.rel = "noopener";
  link.hidden = true;
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download reads the object URL after this task; release it once that is done.
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }
}

/** Fetches a document's bytes and saves them under its file name; true when saved. */
export async function downloadDocument(
  organizationId: string,
  document: Pick<CaseDocument, "id" | "filename">,
  save: (bytes: Blob, filename: string) => void = saveBytes,
): Promise<boolean> {
  let answer: ApiBytes;
  try {
    answer = await apiFetchBytes(
      `/api/crm/documents/${encodeURIComponent(document.id)}/download?${office(organizationId)}`,
    );
  } catch {
    return false;
  }
  if (answer.status < 200 || answer.status > 299) return false;
  const type = answer.headers.get("content-type") ?? "";
  const { bytes } = answer;
  // A Blob of a Blob refers to it without copying.
  save(
    bytes instanceof Blob ? new Blob([bytes], { type }) : await blobInSteps(bytes, type),
    document.filename,
  );
  return true;
}

/** The most bytes made into a Blob in one task (the engine copies them as it does). */
export const BLOB_STEP = 2 * 1024 * 1024;

/**
 * The bytes as one Blob of `type`, made a step at a time: a Blob of each BLOB_STEP bytes in a
 * task of its own, then the Blob of those parts, which refers to them without copying. A
 * document of many megabytes then never holds the page for the whole copy.
 */
export async function blobInSteps(
  bytes: Uint8Array<ArrayBuffer>,
  type: string,
  step = BLOB_STEP,
): Promise<Blob> {
  if (bytes.byteLength <= step) return new Blob([bytes], { type });
  const parts: Blob[] = [];
  for (let at = 0; at < bytes.byteLength; at += step) {
    if (at > 0) await new Promise((resolve) => setTimeout(resolve, 0));
    parts.push(new Blob([bytes.subarray(at, at + step)]));
  }
  return new Blob(parts, { type });
}
