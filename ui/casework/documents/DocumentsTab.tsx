// The Documents tab of a case: the drop zone that opens the picker, the uploads of this visit
// and the case's files with their downloads.
import { useState } from "react";
import { CheckCircle2, Download, FileText, Loader2, Upload, XCircle } from "lucide-react";
import { formatDate } from "../../foundation/vocabulary/format";
import { cx } from "../../foundation/ui/cx";
import {
  downloadDocument,
  formatFileSize,
  uploadStateText,
  type CaseDocument,
  type UploadItem,
} from "./documents";

export interface DocumentsTabProps {
  organizationId: string;
  documents: readonly CaseDocument[];
  uploads: readonly UploadItem[];
  announcement?: string;
  onBrowse: () => void;
  /** Replaces the platform's save (tests). */
  download?: typeof downloadDocument;
}

function UploadIcon({ state }: { state: UploadItem["state"] }) {
  if (state === "uploading")
    return <Loader2 aria-hidden className="size-4 shrink-0 animate-spin text-primary" />;
  if (state === "done")
    return <CheckCircle2 aria-hidden className="size-4 shrink-0 text-emerald-600" />;
  return <XCircle aria-hidden className="size-4 shrink-0 text-destructive" />;
}

/** The line under a file name: size, uploader and date, leaving out what is absent. */
export function documentDetails(document: CaseDocument): string {
  const when = document.uploadedAt ?? document.createdAt;
  return [
    formatFileSize(document.sizeBytes),
    document.uploadedByName ?? "",
    when ? formatDate(when) : "",
  ]
    .filter((part) => part !== "" && part !== "—")
    .join(" · ");
}

export function DocumentsTab({
  organizationId,
  documents,
  uploads,
  announcement = "",
  onBrowse,
  download = downloadDocument,
}: DocumentsTabProps) {
  const [downloading, setDownloading] = useState<ReadonlySet<string>>(new Set());

  async function fetchDocument(document: CaseDocument) {
    setDownloading((current) => new Set(current).add(document.id));
    try {
      await download(organizationId, document);
    } catch {
      // A failed download shows nothing.
    } finally {
      setDownloading((current) => {
        const next = new Set(current);
        next.delete(document.id);
        return next;
      });
    }
  }

  return (
    <div className="flex flex-col gap-4">
      <button
        type="button"
        onClick={onBrowse}
        className="flex flex-col items-center gap-2 rounded-card border-2 border-dashed border-input bg-paper/60 px-6 py-8 text-center transition-colors hover:border-primary/60 hover:bg-accent/50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary"
      >
        <Upload aria-hidden className="size-6 text-primary" />
        <span className="text-sm font-medium text-ink">Drop files here, or browse</span>
        <span className="max-w-sm text-xs text-secondary-text">
          Letters, forms, IDs, and photos. Up to 25 MB each. You can also drop files anywhere on
          this case.
        </span>
      </button>

      <p role="status" aria-live="polite" className="sr-only">
        {announcement}
      </p>

      {uploads.length > 0 ? (
        <ul aria-label="Uploads" className="flex flex-col gap-1">
          {uploads.map((item) => (
            <li
              key={item.id}
              data-upload-state={item.state}
              className="flex items-center gap-2 rounded-md bg-muted/60 px-3 py-2 text-sm"
            >
              <UploadIcon state={item.state} />
              <span className="min-w-0 flex-1 truncate text-ink">{item.name}</span>
              <span
                className={cx(
                  "shrink-0 text-xs",
                  item.state === "done"
                    ? "text-emerald-700"
                    : item.state === "uploading"
                      ? "text-secondary-text"
                      : "text-destructive",
                )}
              >
                {uploadStateText[item.state]}
              </span>
            </li>
          ))}
        </ul>
      ) : null}

      {documents.length === 0 ? (
        <p className="text-sm text-secondary-text">No files on this case yet.</p>
      ) : (
        <ul aria-label="Documents" className="flex flex-col rows-divided">
          {documents.map((document) => {
            const details = documentDetails(document);
            return (
              <li key={document.id} className="flex items-center gap-3 py-2.5">
                <FileText aria-hidden className="size-5 shrink-0 text-secondary-text" />
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium text-ink">{document.filename}</p>
                  {details ? <p className="text-xs text-secondary-text">{details}</p> : null}
                </div>
                <button
                  type="button"
                  aria-label={`Download ${document.filename}`}
                  disabled={downloading.has(document.id)}
                  onClick={() => void fetchDocument(document)}
                  className="inline-flex h-8 shrink-0 items-center gap-1.5 rounded-md border border-slate-300 bg-white px-3 text-xs font-medium text-slate-700 hover:bg-slate-100 focus-visible:outline-2 focus-visible:outline-primary disabled:opacity-50"
                >
                  <Download aria-hidden className="size-3.5" />
                  Download
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
