// The case panel as a drop target: files dragged over it show an overlay, and a drop
// uploads them. Drags that carry no files (selected text, links) are left alone.
import { useRef, useState, type DragEvent, type ReactNode } from "react";
import { Upload } from "lucide-react";
import { cx } from "../../foundation/ui/cx";

const carriesFiles = (event: DragEvent) =>
  Array.from(event.dataTransfer?.types ?? []).includes("Files");

export interface CaseDropTargetProps {
  caseTitle: string;
  onFiles: (files: File[]) => void;
  className?: string;
  children: ReactNode;
}

export function CaseDropTarget({ caseTitle, onFiles, className, children }: CaseDropTargetProps) {
  const [over, setOver] = useState(false);
  // Entering an inner element fires its dragenter before the outer dragleave: count them.
  const depth = useRef(0);

  return (
    <div
      data-case-drop-target
      className={cx("relative", className)}
      onDragEnter={(event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        depth.current += 1;
        setOver(true);
      }}
      onDragOver={(event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
        setOver(true);
      }}
      onDragLeave={(event) => {
        if (!carriesFiles(event)) return;
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) setOver(false);
      }}
      onDrop={(event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        depth.current = 0;
        setOver(false);
        onFiles(Array.from(event.dataTransfer.files));
      }}
    >
      {children}
      {over ? (
        <div
          data-drop-overlay
          className="pointer-events-none absolute inset-0 z-30 flex flex-col items-center justify-center gap-2 rounded-card border-2 border-dashed border-primary bg-accent/90 p-6 text-center"
        >
          <Upload aria-hidden className="size-8 text-primary" />
          <p className="font-serif text-xl text-accent-foreground">Drop to attach to this case</p>
          <p className="max-w-md truncate text-sm text-secondary-text">{caseTitle}</p>
        </div>
      ) : null}
    </div>
  );
}
