// The upload queue of a case page: one hidden file picker, batches from the picker or a drop,
// every file sent in its own request, each item's outcome as it arrives.
import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { startBatch, uploadDocument, uploadStateText, type UploadItem } from "./documents";

export interface CaseUploadsOptions {
  organizationId: string;
  caseId: string;
  /** Files were chosen or dropped: the page shows its Documents tab. */
  onFilesChosen?: () => void;
  /** A batch ended with at least one file attached: the page reloads the case. */
  onUploaded?: () => void;
}

export interface CaseUploads {
  uploads: UploadItem[];
  /** The latest outcomes, for a polite live region. */
  announcement: string;
  upload: (files: readonly File[]) => void;
  openPicker: () => void;
  /** The hidden picker; the page renders it once. */
  picker: ReactElement;
}

export function useCaseUploads({
  organizationId,
  caseId,
  onFilesChosen,
  onUploaded,
}: CaseUploadsOptions): CaseUploads {
  const [uploads, setUploads] = useState<UploadItem[]>([]);
  const [announcement, setAnnouncement] = useState("");
  const list = useRef<UploadItem[]>([]);
  const input = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);
  const options = useRef({ organizationId, caseId, onFilesChosen, onUploaded });
  options.current = { organizationId, caseId, onFilesChosen, onUploaded };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const commit = (next: UploadItem[]) => {
    list.current = next;
    if (mounted.current) setUploads(next);
  };
  const announce = (item: UploadItem) => {
    if (mounted.current) setAnnouncement(`${item.name}: ${uploadStateText[item.state]}`);
  };

  const upload = useCallback((files: readonly File[]) => {
    if (files.length === 0) return;
    const { organizationId: office, caseId: id } = options.current;
    options.current.onFilesChosen?.();
    const batch = startBatch(files, list.current);
    commit(batch.list);
    for (const { item } of batch.items) if (item.state !== "uploading") announce(item);
    const sending = batch.items.filter(({ item }) => item.state === "uploading");
    void Promise.all(
      sending.map(async ({ item, file }) => {
        const state = await uploadDocument(office, id, file);
        const done = { ...item, state };
        commit(list.current.map((each) => (each.id === item.id ? done : each)));
        announce(done);
        return state;
      }),
    ).then((states) => {
      // The same file can be chosen again.
      if (input.current) input.current.value = "";
      if (states.includes("done")) options.current.onUploaded?.();
    });
  }, []);

  const openPicker = useCallback(() => input.current?.click(), []);

  const picker = (
    <input
      ref={input}
      type="file"
      multiple
      hidden
      data-case-file-picker
      tabIndex={-1}
      aria-hidden
      onChange={(event) => upload(Array.from(event.currentTarget.files ?? []))}
    />
  );

  return { uploads, announcement, upload, openPicker, picker };
}
