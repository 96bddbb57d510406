// The reply or note editor that case screens embed: a body (and optionally a subject) with
// slot highlighting, and a template picker opened by "/" or the "Templates" button.
import {
  memo,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MutableRefObject,
  type Ref,
} from "react";
import { Check, LayoutTemplate, X } from "lucide-react";
import { cx } from "../../foundation/ui";
import { loadTemplates, TemplateRequestError, type ReplyTemplate } from "./client";
import { SlotEditor } from "./SlotEditor";
import {
  applyTemplate,
  findSlashTrigger,
  hasUnfilledSlots,
  searchTemplates,
  type TemplateContext,
} from "./text";

export interface TemplateComposerProps {
  officeId: string | null;
  context: TemplateContext;
  body: string;
  onBodyChange: (body: string) => void;
  /** The subject field shows only when its change callback is given. */
  subject?: string;
  onSubjectChange?: (subject: string) => void;
  /** The name of the template applied last, or null. */
  templateName: string | null;
  onTemplateNameChange: (name: string | null) => void;
  bodyRef?: Ref<HTMLTextAreaElement>;
  label: string;
  placeholder?: string;
  rows?: number;
  disabled?: boolean;
  /** Which template list the picker uses; the service's by default. */
  load?: (office: string) => Promise<ReplyTemplate[]>;
}

type PickerList =
  | { status: "loading" }
  | { status: "ready"; templates: ReplyTemplate[] }
  | { status: "error"; reason: string };

interface PickerState {
  open: boolean;
  search: string;
  active: number;
  /** The "/" in the body opened it (so it closes when that trigger goes). */
  bySlash: boolean;
  /** How many matches are in the list; more join as it scrolls or the arrows reach them. */
  limit: number;
}

// Matches put in the list at once (the panel shows about seven): a long list grows as it is
// scrolled or the arrows go down, so a keystroke never has to build hundreds of options.
const PAGE = 20;

const CLOSED: PickerState = { open: false, search: "", active: 0, bySlash: false, limit: PAGE };

const TemplateOption = memo(function TemplateOption({
  id,
  template,
  active,
  index,
  count,
  onHover,
  onChoose,
}: {
  id: string;
  template: ReplyTemplate;
  active: boolean;
  index: number;
  count: number;
  onHover: (index: number) => void;
  onChoose: (template: ReplyTemplate) => void;
}) {
  return (
    <li
      id={id}
      role="option"
      aria-selected={active}
      aria-setsize={count}
      aria-posinset={index + 1}
      data-active={active ? "" : undefined}
      onMouseEnter={() => onHover(index)}
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => onChoose(template)}
      className={cx(
        "flex cursor-pointer items-start gap-2 rounded-lg px-2.5 py-2 [content-visibility:auto] [contain-intrinsic-size:auto_52px]",
        active ? "bg-accent text-accent-foreground" : "text-ink",
      )}
    >
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium">{template.name}</span>
        <span className="mt-0.5 flex items-center gap-1.5 text-xs text-secondary-text">
          <span className="rounded-full border border-line bg-muted px-1.5 py-px text-[11px] text-muted-foreground">
            {template.category ?? "Any"}
          </span>
          <span className="truncate">
            used {template.useCount}× · {template.authorName}
          </span>
        </span>
      </span>
      {active ? (
        <Check aria-hidden className="mt-0.5 size-4 shrink-0 text-primary" />
      ) : (
        <span aria-hidden className="mt-0.5 size-4 shrink-0" />
      )}
    </li>
  );
});

function failureText(reason: string): string {
  return reason === "unauthorized" ? "Sign in again to use templates." : "Couldn't load templates.";
}

export function TemplateComposer({
  officeId,
  context,
  body,
  onBodyChange,
  subject,
  onSubjectChange,
  templateName,
  onTemplateNameChange,
  bodyRef,
  label,
  placeholder,
  rows = 4,
  disabled = false,
  load = loadTemplates,
}: TemplateComposerProps) {
  const ids = useId();
  const listId = `${ids}-templates`;
  const optionId = (index: number) => `${ids}-template-${index}`;
  const root = useRef<HTMLDivElement | null>(null);
  const area = useRef<HTMLTextAreaElement | null>(null);
  const caret = useRef<number | null>(null);
  const [picker, setPicker] = useState<PickerState>(CLOSED);
  const [list, setList] = useState<PickerList>({ status: "loading" });
  const loadRun = useRef(0);
  // After a template goes in: where the caret goes once the host shows the new body.
  const pendingCaret = useRef<{ body: string; caret: number } | null>(null);

  const setBodyArea = useCallback(
    (element: HTMLTextAreaElement | null) => {
      area.current = element;
      if (typeof bodyRef === "function") bodyRef(element);
      else if (bodyRef) (bodyRef as MutableRefObject<HTMLTextAreaElement | null>).current = element;
    },
    [bodyRef],
  );

  const startLoad = useCallback(() => {
    const run = ++loadRun.current;
    setList({ status: "loading" });
    if (!officeId) {
      setList({ status: "error", reason: "failed" });
      return;
    }
    load(officeId).then(
      (templates) => {
        if (run === loadRun.current) setList({ status: "ready", templates });
      },
      (error: unknown) => {
        if (run !== loadRun.current) return;
        const reason = error instanceof TemplateRequestError ? error.reason : "failed";
        setList({ status: "error", reason });
      },
    );
  }, [officeId, load]);

  const close = useCallback(() => {
    loadRun.current += 1; // an answer still on its way is dropped
    setPicker(CLOSED);
  }, []);

  const openPicker = useCallback(
    (search: string, bySlash: boolean) => {
      if (!picker.open) startLoad();
      setPicker({ open: true, search, active: 0, bySlash, limit: PAGE });
    },
    [picker.open, startLoad],
  );

  const templates = list.status === "ready" ? list.templates : null;
  const matches = useMemo(
    () => (templates ? searchTemplates(templates, picker.search) : []),
    [templates, picker.search],
  );
  const active = matches.length === 0 ? 0 : Math.min(picker.active, matches.length - 1);
  const activeTemplate = picker.open ? matches[active] : undefined;
  const shown = matches.slice(0, Math.max(picker.limit, active + PAGE / 2));
  const listRef = useRef<HTMLUListElement | null>(null);

  // The active option stays in sight as the arrows move it.
  useEffect(() => {
    if (!activeTemplate) return;
    const option = listRef.current?.querySelector('[aria-selected="true"]');
    if (option && typeof option.scrollIntoView === "function")
      option.scrollIntoView({ block: "nearest" });
  }, [activeTemplate, active]);

  // A press anywhere outside the composer closes the picker.
  useEffect(() => {
    if (!picker.open) return;
    const onPress = (event: PointerEvent | MouseEvent) => {
      if (root.current && event.target instanceof Node && root.current.contains(event.target))
        return;
      close();
    };
    document.addEventListener("mousedown", onPress, true);
    return () => document.removeEventListener("mousedown", onPress, true);
  }, [picker.open, close]);

  // The caret goes where the template ended once the new body is on screen.
  useLayoutEffect(() => {
    const pending = pendingCaret.current;
    const element = area.current;
    if (!pending || !element || element.value !== pending.body) return;
    pendingCaret.current = null;
    element.focus();
    element.setSelectionRange(pending.caret, pending.caret);
    caret.current = pending.caret;
  });

  const apply = useCallback(
    (template: ReplyTemplate) => {
      const at = caret.current ?? body.length;
      const result = applyTemplate(body, at, template, context);
      pendingCaret.current = { body: result.body, caret: result.caret };
      onBodyChange(result.body);
      if (onSubjectChange && result.subject !== null) onSubjectChange(result.subject);
      onTemplateNameChange(template.name);
      close();
      // Should the host show the same text as before, the layout effect has nothing to wait for.
      if (result.body === body) {
        queueMicrotask(() => {
          const element = area.current;
          if (!element || pendingCaret.current === null) return;
          pendingCaret.current = null;
          element.focus();
          element.setSelectionRange(result.caret, result.caret);
          caret.current = result.caret;
        });
      }
    },
    [body, context, onBodyChange, onSubjectChange, onTemplateNameChange, close],
  );

  const onBody = (value: string, at: number) => {
    caret.current = at;
    onBodyChange(value);
    if (templateName && value.trim() === "") onTemplateNameChange(null);
    const trigger = findSlashTrigger(value, at);
    if (trigger) openPicker(trigger.query, true);
    else if (picker.open && picker.bySlash) close();
  };

  const move = (step: 1 | -1) =>
    setPicker((current) => {
      const last = Math.max(0, matches.length - 1);
      const from = Math.min(current.active, last);
      return { ...current, active: Math.max(0, Math.min(last, from + step)) };
    });

  const pickerKeys = (event: KeyboardEvent<HTMLElement>) => {
    if (!picker.open || event.nativeEvent.isComposing) return;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      move(1);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      move(-1);
    } else if (event.key === "Enter" && !event.shiftKey && activeTemplate) {
      event.preventDefault();
      apply(activeTemplate);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };

  const hover = useCallback(
    (index: number) =>
      setPicker((current) => (current.active === index ? current : { ...current, active: index })),
    [],
  );

  const subjectShown = onSubjectChange !== undefined;
  const subjectPending = subjectShown && hasUnfilledSlots(subject);
  const bodyPending = hasUnfilledSlots(body);
  const unfilled = subjectPending || bodyPending;

  return (
    <div ref={root} className="relative flex flex-col gap-2" data-template-composer="">
      {picker.open ? (
        <section
          aria-label="Reply templates"
          className="absolute bottom-full left-0 z-30 mb-2 flex max-h-[360px] w-[360px] max-w-full animate-pop-in-fast flex-col rounded-card border border-line bg-popover shadow-lg shadow-ink/10"
        >
          <header className="flex items-center justify-between gap-2 border-b border-line px-3 py-2">
            <h2 className="font-sans text-sm font-semibold text-ink">Reply templates</h2>
            <button
              type="button"
              aria-label="Close"
              onClick={() => {
                close();
                area.current?.focus();
              }}
              className="rounded-md p-1 text-secondary-text hover:bg-muted hover:text-ink focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
            >
              <X aria-hidden className="size-4" />
            </button>
          </header>
          <div className="px-3 pt-2">
            <input
              type="search"
              aria-label="Search templates"
              placeholder="Search templates"
              value={picker.search}
              aria-controls={listId}
              aria-activedescendant={activeTemplate ? optionId(active) : undefined}
              onChange={(event) => {
                const search = event.currentTarget.value;
                setPicker((current) => ({ ...current, search, active: 0, limit: PAGE }));
              }}
              onKeyDown={pickerKeys}
              className="block h-8 w-full rounded-lg border border-input bg-white px-2.5 text-sm text-ink placeholder:text-muted-foreground/70 outline-none focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40"
            />
          </div>
          {list.status === "loading" ? (
            <p role="status" className="px-4 py-3 text-sm text-secondary-text">
              Loading templates…
            </p>
          ) : list.status === "error" ? (
            <p
              role="status"
              className={cx(
                "px-4 py-3 text-sm",
                list.reason === "unauthorized" ? "text-ink" : "text-destructive",
              )}
            >
              {failureText(list.reason)}
            </p>
          ) : matches.length === 0 ? (
            <p role="status" className="px-4 py-3 text-sm text-secondary-text">
              No templates match.
            </p>
          ) : null}
          <ul
            ref={listRef}
            id={listId}
            role="listbox"
            aria-label="Reply templates"
            tabIndex={0}
            aria-activedescendant={activeTemplate ? optionId(active) : undefined}
            onKeyDown={pickerKeys}
            hidden={matches.length === 0}
            className="m-2 flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto rounded-lg focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
            onScroll={(event) => {
              const list = event.currentTarget;
              if (
                shown.length < matches.length &&
                list.scrollTop + list.clientHeight > list.scrollHeight - 200
              ) {
                setPicker((current) => ({
                  ...current,
                  limit: Math.max(current.limit, shown.length) + PAGE,
                }));
              }
            }}
          >
            {/* Keyed by place: a new search refills the options in place rather than
                building new ones. */}
            {shown.map((template, index) => (
              <TemplateOption
                key={index}
                id={optionId(index)}
                count={matches.length}
                template={template}
                index={index}
                active={index === active}
                onHover={hover}
                onChoose={apply}
              />
            ))}
          </ul>
        </section>
      ) : null}
      <div className="flex items-center justify-between gap-2 text-xs text-secondary-text">
        <span>Type / to insert a template</span>
        <button
          type="button"
          disabled={disabled}
          onClick={() => {
            openPicker("", false);
            area.current?.focus();
          }}
          className="inline-flex items-center gap-1 rounded-md px-2 py-1 font-medium text-accent-foreground hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 disabled:opacity-50"
        >
          <LayoutTemplate aria-hidden className="size-3.5" />
          Templates
        </button>
      </div>
      {subjectShown ? (
        <label className="flex flex-col gap-1 text-xs font-medium text-secondary-text">
          <span>Subject</span>
          <SlotEditor
            value={subject ?? ""}
            onChange={(value) => onSubjectChange?.(value.replace(/[\r\n]+/g, " "))}
            label="Subject"
            placeholder="Subject"
            rows={1}
            pending={subjectPending}
            disabled={disabled}
            onKeyDown={(event) => {
              if (event.key === "Enter") event.preventDefault();
            }}
          />
        </label>
      ) : null}
      <SlotEditor
        value={body}
        onChange={onBody}
        label={label}
        placeholder={placeholder}
        rows={rows}
        pending={bodyPending}
        disabled={disabled}
        textareaRef={setBodyArea}
        onKeyDown={pickerKeys}
        onCaret={(at) => {
          caret.current = at;
        }}
        controls={picker.open ? listId : undefined}
        activeDescendant={activeTemplate ? optionId(active) : undefined}
      />
      <p aria-live="polite" className="min-h-0 text-xs text-orange-700 empty:hidden">
        {unfilled ? "Fill the highlighted fields before sending." : ""}
      </p>
      {templateName ? (
        <p className="text-xs text-secondary-text">Template: {templateName}</p>
      ) : null}
    </div>
  );
}
