import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Plus, Sparkles, X } from "lucide-react";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { onNewCaseRequest } from "../../foundation/stores/events";
import { clearLocalActivity, takeNewCasePending } from "../../foundation/stores/sessionStore";
import { apiFetch } from "../../foundation/transport/api";
import { primaryButton, secondaryButton, textField } from "../../foundation/ui/controls";
import { cx } from "../../foundation/ui/cx";
import { Kbd } from "../../foundation/ui/Kbd";
import { hasModifier, isTypingTarget, modifierLabel } from "../../foundation/ui/keyboard";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import { ContactMethodPicker } from "../records/ContactMethodPicker";
import { contactMethods, type ContactMethod } from "../records/contactMethods";
import { CaseRequestError } from "../records/errors";
import type { SimilarCase } from "../records/similar";
import { StatusChip } from "../shared/StatusChip";
import { initials, useFocusTrap } from "../shared/focusTrap";
import { draftQuery, findSimilarCases, similarityPercent } from "../similar/findSimilarCases";
import {
  constituentDetails,
  constituentPlace,
  readConstituent,
  readMember,
  type ConstituentOption,
  type StaffMember,
} from "./constituents";
import { constituentBody, createCase } from "./createCase";
import {
  checkDraft,
  CONSTITUENT_ERROR,
  CONTACT_METHOD_ERROR,
  hasDraftErrors,
  TITLE_ERROR,
  type DraftErrors,
} from "./validation";

export const priorities = [
  { value: "low", label: "Low" },
  { value: "normal", label: "Normal" },
  { value: "high", label: "High" },
  { value: "urgent", label: "Urgent" },
] as const;

/** Milliseconds from closing to the reset of every field (after the closing animation). */
export const RESET_DELAY_MS = 150;
const CONSTITUENT_SEARCH_DELAY_MS = 200;
const SUGGESTIONS_DELAY_MS = 500;
const SUGGESTIONS_MIN_TITLE = 4;

export interface NewCaseDialogProps {
  activeOrgId: string | null;
  onCreated: (caseId: string) => void;
  label?: string;
  compact?: boolean;
  /** Show the modifier+N key hint on the button (the workspace's key handler sends the request). */
  shortcut?: boolean;
  /** A constituent record to preselect. */
  constituent?: unknown;
}

type Loaded<T> =
  | { status: "idle" }
  | { status: "loading" }
  | { status: "ready"; data: T }
  | {
      status: "error";
    };

interface NewPerson {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  address: string;
  city: string;
  province: string;
  postalCode: string;
  country: string;
}

const emptyPerson: NewPerson = {
  firstName: "",
  lastName: "",
  email: "",
  phone: "",
  address: "",
  city: "",
  province: "",
  postalCode: "",
  country: "Canada",
};

const noErrors: DraftErrors = { contactMethod: false, title: false, constituent: false };

type ListRead<T> = { kind: "ok"; items: T[] } | { kind: "unauthorized" } | { kind: "failed" };

/**
 * Reads a list of the office (constituents, staff). A 401 forgets the local case changes
 * and answers "unauthorized"; every other failure, an answer that is not a list included,
 * is "failed". Elements without an id are dropped.
 */
async function readList<T>(path: string, read: (value: unknown) => T | null): Promise<ListRead<T>> {
  let response: Response;
  try {
    response = await apiFetch(path);
  } catch {
    return { kind: "failed" };
  }
  if (response.status === 401) {
    clearLocalActivity();
    return { kind: "unauthorized" };
  }
  if (response.status < 200 || response.status > 299) return { kind: "failed" };
  let body: unknown;
  try {
    body = JSON.parse(await response.text()) as unknown;
  } catch {
    return { kind: "failed" };
  }
  if (!Array.isArray(body)) return { kind: "failed" };
  const items: T[] = [];
  for (const element of body) {
    const item = read(element);
    if (item !== null) items.push(item);
  }
  return { kind: "ok", items };
}

function goToSignIn() {
  clearLocalActivity();
  void directedNavigate("/login", { replace: true });
}

function FieldError({ id, children }: { id: string; children: ReactNode }) {
  return (
    <p id={id} role="alert" className="text-xs text-destructive">
      {children}
    </p>
  );
}

function Field({
  label,
  children,
  htmlFor,
}: {
  label: string;
  children: ReactNode;
  htmlFor: string;
}) {
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <label htmlFor={htmlFor} className="text-xs font-medium text-secondary-text">
        {label}
      </label>
      {children}
    </div>
  );
}

/** The "New case" button and the dialog it opens. */
export function NewCaseDialog({
  activeOrgId,
  onCreated,
  label = "New case",
  compact = false,
  shortcut = false,
  constituent = null,
}: NewCaseDialogProps) {
  const ids = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  const titleRef = useRef<HTMLInputElement>(null);
  const pickerRef = useRef<HTMLDivElement>(null);
  const pickerButtonRef = useRef<HTMLButtonElement>(null);
  const pickerSearchRef = useRef<HTMLInputElement>(null);
  const resetTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<"existing" | "new">("existing");
  const [pickerOpen, setPickerOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [people, setPeople] = useState<Loaded<ConstituentOption[]>>({ status: "idle" });
  const [peopleRetry, setPeopleRetry] = useState(0);
  const [chosen, setChosen] = useState<ConstituentOption | null>(null);
  const [person, setPerson] = useState<NewPerson>(emptyPerson);
  const [contactMethod, setContactMethod] = useState<ContactMethod | null>(null);
  const [title, setTitle] = useState("");
  const [category, setCategory] = useState("");
  const [priority, setPriority] = useState("normal");
  const [assignee, setAssignee] = useState("");
  const [description, setDescription] = useState("");
  const [staff, setStaff] = useState<Loaded<StaffMember[]>>({ status: "idle" });
  const [staffRetry, setStaffRetry] = useState(0);
  const [suggestions, setSuggestions] = useState<
    Loaded<{ similarCases: SimilarCase[]; suggestion?: string }>
  >({ status: "idle" });
  const [suggestionsRetry, setSuggestionsRetry] = useState(0);
  const [errors, setErrors] = useState<DraftErrors>(noErrors);
  const [creating, setCreating] = useState(false);
  const [createError, setCreateError] = useState<string | null>(null);

  const preselected = readConstituent(constituent);
  const preselectedRef = useRef(preselected);
  preselectedRef.current = preselected;

  const reset = useCallback(() => {
    setMode("existing");
    setPickerOpen(false);
    setSearch("");
    setPeople({ status: "idle" });
    setChosen(null);
    setPerson(emptyPerson);
    setContactMethod(null);
    setTitle("");
    setCategory("");
    setPriority("normal");
    setAssignee("");
    setDescription("");
    setStaff({ status: "idle" });
    setSuggestions({ status: "idle" });
    setErrors(noErrors);
    setCreating(false);
    setCreateError(null);
  }, []);

  const openDialog = useCallback(() => {
    if (resetTimer.current !== null) {
      clearTimeout(resetTimer.current);
      resetTimer.current = null;
    }
    const given = preselectedRef.current;
    if (given) {
      setMode("existing");
      setChosen(given);
    }
    setOpen(true);
  }, []);

  const closeDialog = useCallback(() => {
    setOpen(false);
    setPickerOpen(false);
    if (resetTimer.current !== null) clearTimeout(resetTimer.current);
    resetTimer.current = setTimeout(() => {
      resetTimer.current = null;
      reset();
    }, RESET_DELAY_MS);
  }, [reset]);

  useEffect(
    () => () => {
      if (resetTimer.current !== null) clearTimeout(resetTimer.current);
    },
    [],
  );

  // Requests from elsewhere: the window event, and a mark left before this screen mounted.
  useEffect(() => {
    const off = onNewCaseRequest((event) => {
      if (event.defaultPrevented) return;
      event.preventDefault();
      openDialog();
    });
    if (takeNewCasePending()) openDialog();
    return off;
  }, [openDialog]);

  useFocusTrap(dialogRef, open);

  useEffect(() => {
    if (open) titleRef.current?.focus();
  }, [open]);

  // Constituents: 200 ms after opening, entering the mode, typing or a retry.
  useEffect(() => {
    if (!open || mode !== "existing" || activeOrgId === null) return undefined;
    let current = true;
    const timer = setTimeout(() => {
      setPeople({ status: "loading" });
      const params: Array<[string, string]> = [["organizationId", activeOrgId]];
      if (search.trim() !== "") params.push(["search", search.trim()]);
      void readList(
        `/api/crm/constituents?${new URLSearchParams(params).toString()}`,
        readConstituent,
      ).then((result) => {
        if (!current) return;
        if (result.kind === "unauthorized") goToSignIn();
        else if (result.kind === "failed") setPeople({ status: "error" });
        else setPeople({ status: "ready", data: result.items });
      });
    }, CONSTITUENT_SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [open, mode, search, peopleRetry, activeOrgId]);

  // Staff: each time the dialog opens, and on retry.
  useEffect(() => {
    if (!open || activeOrgId === null) return undefined;
    let current = true;
    setStaff({ status: "loading" });
    const query = new URLSearchParams([["organizationId", activeOrgId]]).toString();
    void readList(`/api/crm/members?${query}`, readMember).then((result) => {
      if (!current) return;
      if (result.kind === "unauthorized") goToSignIn();
      else if (result.kind === "failed") setStaff({ status: "error" });
      else setStaff({ status: "ready", data: result.items });
    });
    return () => {
      current = false;
    };
  }, [open, staffRetry, activeOrgId]);

  // Similar past cases: 500 ms after the title, description or category last changed.
  const titleLongEnough = title.trim().length >= SUGGESTIONS_MIN_TITLE;
  useEffect(() => {
    if (!open || activeOrgId === null) return undefined;
    if (!titleLongEnough) {
      setSuggestions({ status: "idle" });
      return undefined;
    }
    let current = true;
    const timer = setTimeout(() => {
      setSuggestions({ status: "loading" });
      findSimilarCases(activeOrgId, draftQuery(title, description, category)).then(
        (result) => {
          if (current) setSuggestions({ status: "ready", data: result });
        },
        (error: unknown) => {
          if (!current) return;
          if (error instanceof CaseRequestError && error.reason === "unauthorized") goToSignIn();
          else setSuggestions({ status: "error" });
        },
      );
    }, SUGGESTIONS_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [open, activeOrgId, titleLongEnough, title, description, category, suggestionsRetry]);

  // A press outside the picker closes it.
  useEffect(() => {
    if (!pickerOpen) return undefined;
    const onPointer = (event: MouseEvent) => {
      if (pickerRef.current && !pickerRef.current.contains(event.target as Node)) {
        setPickerOpen(false);
      }
    };
    document.addEventListener("mousedown", onPointer);
    return () => document.removeEventListener("mousedown", onPointer);
  }, [pickerOpen]);

  useEffect(() => {
    if (pickerOpen) pickerSearchRef.current?.focus();
  }, [pickerOpen]);

  const chooseMethod = useCallback((method: ContactMethod) => {
    setContactMethod(method);
    setErrors((e) => ({ ...e, contactMethod: false }));
  }, []);

  const submit = useCallback(async () => {
    if (creating || activeOrgId === null) return;
    const found = checkDraft({
      contactMethod,
      title,
      mode,
      constituentId: chosen?.id ?? null,
      firstName: person.firstName,
      lastName: person.lastName,
    });
    setErrors(found);
    if (hasDraftErrors(found)) return;
    setCreating(true);
    setCreateError(null);
    try {
      const id = await createCase(activeOrgId, {
        title: title.trim(),
        contactMethod,
        summary: description.trim() || undefined,
        category: category.trim() || undefined,
        priority,
        status: "need_more_info",
        constituentId: mode === "existing" ? chosen?.id : undefined,
        constituent:
          mode === "new"
            ? constituentBody({
                firstName: person.firstName,
                lastName: person.lastName,
                email: person.email,
                phone: person.phone,
                addressLine1: person.address,
                city: person.city,
                province: person.province,
                postalCode: person.postalCode,
                country: person.country,
              })
            : undefined,
        assignedToUserId: assignee || undefined,
      });
      setCreating(false);
      closeDialog();
      onCreated(id);
    } catch (error) {
      setCreating(false);
      const failure = error instanceof CaseRequestError ? error : new CaseRequestError("failed");
      if (failure.reason === "unauthorized") {
        goToSignIn();
      } else if (failure.field === "contactMethod") {
        setErrors((e) => ({ ...e, contactMethod: true }));
      } else if (failure.reason === "offline") {
        setCreateError("Could not reach the server.");
      } else {
        setCreateError("Could not create case.");
      }
    }
  }, [
    creating,
    activeOrgId,
    contactMethod,
    title,
    mode,
    chosen,
    person,
    description,
    category,
    priority,
    assignee,
    closeDialog,
    onCreated,
  ]);

  const submitRef = useRef(submit);
  submitRef.current = submit;

  // Keys while open: Escape, modifier+Enter, and 1–5 outside text fields.
  useEffect(() => {
    if (!open) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        if (pickerOpen) {
          setPickerOpen(false);
          pickerButtonRef.current?.focus();
        } else {
          closeDialog();
        }
        return;
      }
      if (event.key === "Enter" && hasModifier(event)) {
        event.preventDefault();
        void submitRef.current();
        return;
      }
      if (hasModifier(event) || event.altKey || isTypingTarget(event.target)) return;
      const method = contactMethods.find((m) => m.shortcut === event.key);
      if (method) {
        event.preventDefault();
        chooseMethod(method.id);
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [open, pickerOpen, closeDialog, chooseMethod]);

  const modifier = modifierLabel();
  const errorId = (name: string) => `${ids}-${name}-error`;
  const updatePerson = (key: keyof NewPerson) => (value: string) =>
    setPerson((p) => ({ ...p, [key]: value }));

  const personFields: Array<{
    key: keyof NewPerson;
    label: string;
    type?: string;
    autoComplete?: string;
  }> = [
    { key: "firstName", label: "First name", autoComplete: "given-name" },
    { key: "lastName", label: "Last name", autoComplete: "family-name" },
    { key: "email", label: "Email", type: "email", autoComplete: "email" },
    { key: "phone", label: "Phone", type: "tel", autoComplete: "tel" },
    { key: "address", label: "Address", autoComplete: "off" },
    { key: "city", label: "City" },
    { key: "province", label: "Province" },
    { key: "postalCode", label: "Postal code" },
    { key: "country", label: "Country" },
  ];

  return (
    <>
      <button
        type="button"
        onClick={openDialog}
        aria-keyshortcuts={shortcut ? "Control+N Meta+N" : undefined}
        className={cx(primaryButton, compact && "h-8 rounded-lg px-3 text-xs")}
      >
        <Plus aria-hidden className={compact ? "size-3.5" : "size-4"} />
        {label}
        {shortcut ? (
          <span aria-hidden className="ml-1 flex items-center gap-0.5">
            <Kbd className="h-4 min-w-4 border-white/30 bg-white/15 px-1 text-[10px] text-white shadow-none">
              {modifier}
            </Kbd>
            <Kbd className="h-4 min-w-4 border-white/30 bg-white/15 px-1 text-[10px] text-white shadow-none">
              N
            </Kbd>
          </span>
        ) : null}
      </button>
      {open
        ? createPortal(
            <div
              className="fixed inset-0 z-50 flex items-start justify-center overflow-y-auto bg-black/40 p-4 sm:p-8"
              onMouseDown={(event) => {
                if (event.target === event.currentTarget) closeDialog();
              }}
            >
              <div
                ref={dialogRef}
                role="dialog"
                aria-modal="true"
                aria-labelledby={`${ids}-title`}
                data-new-case-dialog
                className="animate-pop-in-fast flex w-full max-w-4xl flex-col rounded-card border border-line bg-white shadow-2xl"
              >
                <div className="flex items-center justify-between border-b border-line px-6 py-4">
                  <h2 id={`${ids}-title`} className="text-xl text-ink">
                    New case
                  </h2>
                  <button
                    type="button"
                    aria-label="Close"
                    onClick={closeDialog}
                    className="rounded-lg p-1.5 text-secondary-text hover:bg-muted focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
                  >
                    <X aria-hidden className="size-4" />
                  </button>
                </div>
                <div className="flex flex-col md:flex-row">
                  <div className="flex min-w-0 flex-1 flex-col gap-4 px-6 py-5">
                    {/* Constituent */}
                    <div className="flex flex-col gap-1.5">
                      <span
                        id={`${ids}-constituent-label`}
                        className="text-xs font-medium text-secondary-text"
                      >
                        Constituent
                      </span>
                      {mode === "existing" ? (
                        <div ref={pickerRef} className="relative">
                          <button
                            ref={pickerButtonRef}
                            type="button"
                            aria-haspopup="listbox"
                            aria-expanded={pickerOpen}
                            aria-labelledby={`${ids}-constituent-label ${ids}-constituent-value`}
                            aria-invalid={errors.constituent || undefined}
                            aria-describedby={
                              errors.constituent ? errorId("constituent") : undefined
                            }
                            onClick={() => setPickerOpen((v) => !v)}
                            className={cx(
                              textField,
                              "flex items-center gap-2 text-left",
                              errors.constituent && "border-destructive",
                            )}
                          >
                            {chosen ? (
                              <>
                                {/* The initials are drawn, not written: the button's name is the
                                    label and the person, and its text must read the same. */}
                                <span
                                  aria-hidden
                                  data-initials={initials(chosen.name)}
                                  className="inline-flex size-6 shrink-0 items-center justify-center rounded-full bg-accent text-[10px] font-semibold text-accent-foreground before:content-[attr(data-initials)]"
                                />
                                <span id={`${ids}-constituent-value`} className="min-w-0 truncate">
                                  {chosen.name}
                                  {constituentPlace(chosen) ? ` · ${constituentPlace(chosen)}` : ""}
                                </span>
                              </>
                            ) : (
                              <span
                                id={`${ids}-constituent-value`}
                                className="text-muted-foreground"
                              >
                                Search constituents
                              </span>
                            )}
                          </button>
                          {pickerOpen ? (
                            <div className="animate-pop-in-fast absolute top-full right-0 left-0 z-10 mt-1 flex max-h-80 flex-col gap-2 overflow-y-auto rounded-card border border-line bg-popover p-2 shadow-lg">
                              <input
                                ref={pickerSearchRef}
                                type="search"
                                aria-label="Search constituents"
                                placeholder="Name, email, or phone"
                                value={search}
                                onChange={(event) => {
                                  setSearch(event.target.value);
                                  setChosen(null);
                                }}
                                className={textField}
                              />
                              {people.status === "error" ? (
                                <ErrorState
                                  title="Couldn't load constituents"
                                  onRetry={() => setPeopleRetry((n) => n + 1)}
                                  className="py-3"
                                />
                              ) : people.status === "ready" ? (
                                people.data.length === 0 ? (
                                  <EmptyState
                                    compact
                                    title="No constituents found"
                                    detail="Add someone new to open the case."
                                    action={
                                      <button
                                        type="button"
                                        className={secondaryButton}
                                        onClick={() => {
                                          setMode("new");
                                          setPickerOpen(false);
                                        }}
                                      >
                                        New constituent
                                      </button>
                                    }
                                  />
                                ) : (
                                  <>
                                    <ul aria-label="Constituents" className="flex flex-col gap-0.5">
                                      {people.data.map((p) => (
                                        <li key={p.id}>
                                          <button
                                            type="button"
                                            data-constituent-id={p.id}
                                            onClick={() => {
                                              setChosen(p);
                                              setPickerOpen(false);
                                              setErrors((e) => ({ ...e, constituent: false }));
                                              pickerButtonRef.current?.focus();
                                            }}
                                            className="flex w-full flex-col rounded-lg px-2 py-1.5 text-left hover:bg-accent focus-visible:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
                                          >
                                            <span className="text-sm font-medium text-ink">
                                              {p.name}
                                            </span>
                                            <span className="text-xs text-secondary-text">
                                              {constituentDetails(p)}
                                            </span>
                                          </button>
                                        </li>
                                      ))}
                                    </ul>
                                    <button
                                      type="button"
                                      className={cx(secondaryButton, "h-8 self-start")}
                                      onClick={() => {
                                        setMode("new");
                                        setPickerOpen(false);
                                      }}
                                    >
                                      <Plus aria-hidden className="size-3.5" />
                                      New constituent
                                    </button>
                                  </>
                                )
                              ) : (
                                <div
                                  role="status"
                                  aria-live="polite"
                                  className="flex flex-col gap-1.5"
                                >
                                  <span className="sr-only">Searching constituents</span>
                                  <Skeleton className="h-10 w-full" />
                                  <Skeleton className="h-10 w-full" />
                                </div>
                              )}
                            </div>
                          ) : null}
                        </div>
                      ) : (
                        <div className="flex flex-col gap-3 rounded-card border border-line bg-paper/50 p-3">
                          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
                            {personFields.map((field) => (
                              <Field
                                key={field.key}
                                label={field.label}
                                htmlFor={`${ids}-person-${field.key}`}
                              >
                                <input
                                  id={`${ids}-person-${field.key}`}
                                  type={field.type ?? "text"}
                                  autoComplete={field.autoComplete}
                                  value={person[field.key]}
                                  aria-invalid={
                                    (errors.constituent &&
                                      (field.key === "firstName" || field.key === "lastName")) ||
                                    undefined
                                  }
                                  aria-describedby={
                                    errors.constituent &&
                                    (field.key === "firstName" || field.key === "lastName")
                                      ? errorId("constituent")
                                      : undefined
                                  }
                                  onChange={(event) => {
                                    updatePerson(field.key)(event.target.value);
                                    if (field.key === "firstName" || field.key === "lastName")
                                      setErrors((e) => ({ ...e, constituent: false }));
                                  }}
                                  className={textField}
                                />
                              </Field>
                            ))}
                          </div>
                          <button
                            type="button"
                            onClick={() => setMode("existing")}
                            className="self-start text-sm font-medium text-primary underline-offset-4 hover:underline focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
                          >
                            Choose an existing constituent
                          </button>
                        </div>
                      )}
                      {errors.constituent ? (
                        <FieldError id={errorId("constituent")}>{CONSTITUENT_ERROR}</FieldError>
                      ) : null}
                    </div>

                    {/* Contact method */}
                    <div className="flex flex-col gap-1.5">
                      <p className="text-xs font-medium text-secondary-text">
                        How did they contact the office?{" "}
                        <span aria-hidden className="text-destructive">
                          *
                        </span>
                      </p>
                      <ContactMethodPicker
                        value={contactMethod}
                        onChange={chooseMethod}
                        invalid={errors.contactMethod}
                        disabled={creating}
                        error={errors.contactMethod ? CONTACT_METHOD_ERROR : null}
                      />
                    </div>

                    <Field label="Title" htmlFor={`${ids}-title-input`}>
                      <input
                        ref={titleRef}
                        id={`${ids}-title-input`}
                        type="text"
                        value={title}
                        aria-invalid={errors.title || undefined}
                        aria-describedby={errors.title ? errorId("title") : undefined}
                        onChange={(event) => {
                          setTitle(event.target.value);
                          setErrors((e) => ({ ...e, title: false }));
                        }}
                        className={textField}
                      />
                      {errors.title ? (
                        <FieldError id={errorId("title")}>{TITLE_ERROR}</FieldError>
                      ) : null}
                    </Field>

                    <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
                      <Field label="Category" htmlFor={`${ids}-category`}>
                        <input
                          id={`${ids}-category`}
                          type="text"
                          value={category}
                          onChange={(event) => setCategory(event.target.value)}
                          className={textField}
                        />
                      </Field>
                      <Field label="Priority" htmlFor={`${ids}-priority`}>
                        <select
                          id={`${ids}-priority`}
                          value={priority}
                          onChange={(event) => setPriority(event.target.value)}
                          className={textField}
                        >
                          {priorities.map((p) => (
                            <option key={p.value} value={p.value}>
                              {p.label}
                            </option>
                          ))}
                        </select>
                      </Field>
                      {staff.status === "error" ? (
                        <ErrorState
                          title="Couldn't load staff"
                          onRetry={() => setStaffRetry((n) => n + 1)}
                          className="py-2"
                        />
                      ) : staff.status === "ready" ? (
                        <Field label="Assignee" htmlFor={`${ids}-assignee`}>
                          <select
                            id={`${ids}-assignee`}
                            value={assignee}
                            onChange={(event) => setAssignee(event.target.value)}
                            className={textField}
                          >
                            <option value="">Unassigned</option>
                            {staff.data.map((member) => (
                              <option key={member.id} value={member.id}>
                                {member.name}
                              </option>
                            ))}
                          </select>
                        </Field>
                      ) : (
                        <div className="flex flex-col gap-1.5">
                          <span className="text-xs font-medium text-secondary-text">Assignee</span>
                          <Skeleton className="h-9 w-full" />
                        </div>
                      )}
                    </div>

                    <Field label="Description" htmlFor={`${ids}-description`}>
                      <textarea
                        id={`${ids}-description`}
                        rows={3}
                        value={description}
                        placeholder="What does the constituent need help with?"
                        onChange={(event) => setDescription(event.target.value)}
                        className={cx(textField, "h-auto py-2")}
                      />
                    </Field>
                  </div>

                  <aside
                    aria-labelledby={`${ids}-similar`}
                    className="flex w-full shrink-0 flex-col gap-2 border-t border-line bg-paper/60 px-5 py-5 md:w-72 md:border-t-0 md:border-l"
                  >
                    <h3
                      id={`${ids}-similar`}
                      className="flex items-center gap-1.5 font-sans text-sm font-semibold text-ink"
                    >
                      <Sparkles aria-hidden className="size-4 text-amber-600" />
                      Similar past cases
                    </h3>
                    {!titleLongEnough ? (
                      <EmptyState
                        compact
                        title="Similar cases"
                        detail="Updates as you type the title."
                      />
                    ) : suggestions.status === "error" ? (
                      <ErrorState
                        title="Couldn't load suggestions"
                        onRetry={() => setSuggestionsRetry((n) => n + 1)}
                        className="py-3"
                      />
                    ) : suggestions.status === "ready" ? (
                      <>
                        {suggestions.data.suggestion ? (
                          <p className="rounded-lg border border-amber-200 bg-amber-100/70 px-3 py-2 text-sm text-amber-900">
                            {suggestions.data.suggestion}
                          </p>
                        ) : null}
                        {suggestions.data.similarCases.length === 0 ? (
                          <EmptyState
                            compact
                            title="No similar cases yet"
                            detail="Matches will show up as more cases close."
                          />
                        ) : (
                          <ul aria-label="Similar past cases" className="flex flex-col gap-1.5">
                            {suggestions.data.similarCases.slice(0, 3).map((similar) => (
                              <li
                                key={similar.caseId}
                                className="flex flex-col gap-1 rounded-lg border border-line bg-white px-3 py-2"
                              >
                                <span className="text-sm font-medium text-ink">
                                  {similar.title}
                                </span>
                                <span className="flex items-center justify-between gap-2">
                                  <StatusChip status={similar.status} />
                                  <span className="text-xs text-secondary-text tabular-nums">
                                    {similarityPercent(similar.similarity)}%
                                  </span>
                                </span>
                              </li>
                            ))}
                          </ul>
                        )}
                      </>
                    ) : (
                      <div role="status" aria-live="polite" className="flex flex-col gap-1.5">
                        <span className="sr-only">Finding similar cases</span>
                        <Skeleton className="h-14 w-full" />
                        <Skeleton className="h-14 w-full" />
                        <Skeleton className="h-14 w-full" />
                      </div>
                    )}
                  </aside>
                </div>
                {createError ? (
                  <p
                    role="alert"
                    className="mx-6 mb-2 rounded-lg bg-red-50 px-3 py-2 text-sm text-destructive"
                  >
                    {createError}
                  </p>
                ) : null}
                <div className="flex flex-wrap items-center gap-3 border-t border-line px-6 py-4">
                  <p className="mr-auto text-xs text-secondary-text">
                    Press 1–5 to pick a contact method
                  </p>
                  <button type="button" className={secondaryButton} onClick={closeDialog}>
                    Cancel
                  </button>
                  <button
                    type="button"
                    className={primaryButton}
                    disabled={creating}
                    aria-keyshortcuts="Control+Enter Meta+Enter"
                    onClick={() => void submit()}
                  >
                    {creating ? "Creating…" : "Create case"}
                    <span aria-hidden className="flex items-center gap-0.5">
                      <Kbd className="h-4 min-w-4 border-white/30 bg-white/15 px-1 text-[10px] text-white shadow-none">
                        {modifier}
                      </Kbd>
                      <Kbd className="h-4 min-w-4 border-white/30 bg-white/15 px-1 text-[10px] text-white shadow-none">
                        ↵
                      </Kbd>
                    </span>
                  </button>
                </div>
              </div>
            </div>,
            // The page header blurs what is behind it, which would make it the frame of a
            // fixed overlay inside it: the dialog lives at the end of the document instead.
            document.body,
          )
        : null}
    </>
  );
}
