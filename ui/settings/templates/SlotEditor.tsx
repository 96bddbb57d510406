// A text area that highlights {field} slots: the text area lies exactly over a mirror of its
// text; its own text is transparent, so only its caret and selection show, and the mirror
// draws the text with every slot marked.
import {
  memo,
  useCallback,
  useLayoutEffect,
  useRef,
  type KeyboardEvent,
  type MutableRefObject,
  type Ref,
  type RefCallback,
} from "react";
import { cx } from "../../foundation/ui";
import { findSlots } from "./text";

export interface SlotEditorProps {
  value: string;
  /** The new value and the caret (the value's length when the caret is unknown). */
  onChange: (value: string, caret: number) => void;
  label: string;
  placeholder?: string;
  rows?: number;
  /** Marks slots in orange, and the field invalid while it holds a "{". */
  pending?: boolean;
  onKeyDown?: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  onCaret?: (caret: number) => void;
  textareaRef?: Ref<HTMLTextAreaElement>;
  disabled?: boolean;
  readOnly?: boolean;
  id?: string;
  /** For a list of suggestions that follows the caret: the list and its active option. */
  controls?: string;
  activeDescendant?: string;
  className?: string;
}

const LINE = 24;
const PADDING_Y = 8;

// Shared by the text area and its mirror so that both wrap the same text at the same place.
const TEXT =
  "m-0 block w-full px-3 py-2 font-sans text-[13px] leading-6 whitespace-pre-wrap break-words [overflow-wrap:anywhere] [tab-size:4] tracking-normal";

/** One line of the mirror, with its slots marked; an empty line still takes up its height. */
const MirrorLine = memo(function MirrorLine({ text, pending }: { text: string; pending: boolean }) {
  if (text === "") return <div>{"\u200b"}</div>;
  const parts: React.ReactNode[] = [];
  let at = 0;
  let index = 0;
  for (const slot of findSlots(text)) {
    if (slot.start > at) parts.push(text.slice(at, slot.start));
    parts.push(
      <mark
        key={index++}
        data-slot={slot.name}
        className={cx("rounded-sm text-ink", pending ? "bg-orange-200" : "bg-[#f3e6cc]")}
      >
        {text.slice(slot.start, slot.end)}
      </mark>,
    );
    at = slot.end;
  }
  if (at < text.length) parts.push(text.slice(at));
  return <div>{parts}</div>;
});

/**
 * The mirror: the text line by line (a line wraps the same way as in the text area), or the
 * placeholder while the text is empty. Lines are blocks of their own, so a keystroke re-renders
 * and re-lays out only its own line, however long the text.
 */
const Mirror = memo(function Mirror({
  value,
  placeholder,
  pending,
  minHeight,
}: {
  value: string;
  placeholder: string;
  pending: boolean;
  minHeight: number;
}) {
  return (
    <div aria-hidden className={cx(TEXT, "pointer-events-none text-ink")} style={{ minHeight }}>
      {value === "" ? (
        <span className="text-muted-foreground">{placeholder}</span>
      ) : (
        value
          .split("\n")
          .map((line, index) => <MirrorLine key={index} text={line} pending={pending} />)
      )}
    </div>
  );
});

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === "function") ref(value);
  else if (ref) (ref as MutableRefObject<T | null>).current = value;
}

export function SlotEditor({
  value,
  onChange,
  label,
  placeholder = "",
  rows = 6,
  pending = false,
  onKeyDown,
  onCaret,
  textareaRef,
  disabled = false,
  readOnly = false,
  id,
  controls,
  activeDescendant,
  className,
}: SlotEditorProps) {
  const area = useRef<HTMLTextAreaElement | null>(null);
  const minHeight = rows * LINE + PADDING_Y * 2;

  const setArea: RefCallback<HTMLTextAreaElement> = useCallback(
    (element) => {
      area.current = element;
      assignRef(textareaRef, element);
    },
    [textareaRef],
  );

  // The mirror sets the height (it holds the same text, wrapped the same way); should the text
  // area's own content ever be taller, the box grows to it, so the text area never scrolls.
  const box = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const element = area.current;
    const frame = box.current;
    if (!element || !frame) return;
    const content = element.scrollHeight;
    const shown = element.clientHeight;
    if (content > shown + 1) frame.style.minHeight = `${content}px`;
    else if (frame.style.minHeight !== "") frame.style.minHeight = "";
  }, [value, rows]);

  const caretOf = (element: HTMLTextAreaElement) =>
    typeof element.selectionStart === "number" ? element.selectionStart : element.value.length;

  return (
    <div
      ref={box}
      className={cx(
        "relative rounded-card border border-input bg-white shadow-xs transition-[border-color,box-shadow]",
        "focus-within:border-primary/60 focus-within:ring-2 focus-within:ring-primary/40",
        pending && value.includes("{") && "border-orange-300",
        disabled && "bg-muted/40",
        className,
      )}
    >
      <Mirror value={value} placeholder={placeholder} pending={pending} minHeight={minHeight} />
      <textarea
        ref={setArea}
        id={id}
        aria-label={label}
        aria-invalid={pending && value.includes("{") ? true : undefined}
        aria-controls={controls}
        aria-activedescendant={activeDescendant}
        aria-autocomplete={controls ? "list" : undefined}
        placeholder={placeholder}
        rows={rows}
        value={value}
        disabled={disabled}
        readOnly={readOnly}
        spellCheck
        onChange={(event) => {
          const caret = caretOf(event.currentTarget);
          onChange(event.currentTarget.value, caret);
          onCaret?.(caret);
        }}
        onKeyDown={onKeyDown}
        onKeyUp={(event) => onCaret?.(caretOf(event.currentTarget))}
        onClick={(event) => onCaret?.(caretOf(event.currentTarget))}
        className={cx(
          TEXT,
          "absolute inset-0 h-full resize-none overflow-hidden border-0 bg-transparent text-transparent caret-ink outline-none",
          "selection:bg-highlight selection:text-transparent placeholder:text-transparent",
          "disabled:cursor-not-allowed",
        )}
      />
    </div>
  );
}
