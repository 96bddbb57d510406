// The reply templates screen: the office's active templates on the left, one template's editor
// on the right. Office admins create, edit, duplicate and archive; everyone else reads.
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { Archive, Copy, Plus, Search } from "lucide-react";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { clearApiCache } from "../../foundation/transport/api";
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { cx, EmptyState, primaryButton, secondaryButton, usePageTitle } from "../../foundation/ui";
import { findOrganization, isAdminRole, useWorkspace } from "../../foundation/workspace";
import {
  TemplateRequestError,
  templatesClient,
  type ReplyTemplate,
  type TemplatesClient,
} from "./client";
import {
  blankDraft,
  copyName,
  draftFromTemplate,
  draftInput,
  validateDraft,
  withTemplate,
  type TemplateDraft,
} from "./draft";
import { SlotEditor } from "./SlotEditor";
import { findBraceTrigger, insertField, mergeFields } from "./text";

type ListState =
  { status: "loading" } | { status: "ready"; templates: ReplyTemplate[] } | { status: "error" };

type Action = "save" | "duplicate" | "archive";

const SEARCH_DELAY_MS = 200;
const FORBIDDEN_CHANGE = "Only an office admin can change templates.";

function reasonOf(error: unknown): string {
  return error instanceof TemplateRequestError ? error.reason : "failed";
}

function leaveForSignIn() {
  clearLocalActivity();
  void directedNavigate("/login", { replace: true });
}

export interface TemplatesScreenProps {
  client?: TemplatesClient;
}

export function TemplatesScreen({ client = templatesClient }: TemplatesScreenProps) {
  const workspace = useWorkspace();
  const office = workspace.activeOrgId;
  const admin = isAdminRole(findOrganization(workspace.organizations, office)?.role ?? null);
  const userName = workspace.user.name;
  const ids = useId();

  const [searchText, setSearchText] = useState("");
  const [query, setQuery] = useState("");
  const [list, setList] = useState<ListState>({ status: "loading" });
  // Raised by the list's "Try again": loads the list once more.
  const [attempt, setAttempt] = useState(0);
  const [draft, setDraft] = useState<TemplateDraft | null>(null);
  const [busy, setBusy] = useState<Action | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [confirmArchive, setConfirmArchive] = useState(false);
  // The body's caret; null until the user has been in the body.
  const [caret, setCaret] = useState<number | null>(null);
  const [menuActive, setMenuActive] = useState(0);
  const [menuDismissed, setMenuDismissed] = useState(false);
  const chosenFor = useRef<string | null>(null);
  const busyRef = useRef(false);
  const body = useRef<HTMLTextAreaElement | null>(null);
  const pendingCaret = useRef<number | null>(null);
  const adminRef = useRef(admin);
  adminRef.current = admin;
  const userRef = useRef(userName);
  userRef.current = userName;

  usePageTitle("Reply templates — Ombrel");

  // The query follows the search box 200 ms after the last keystroke.
  useEffect(() => {
    const next = searchText.trim();
    if (next === query) return;
    const timer = setTimeout(() => setQuery(next), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchText, query]);

  useEffect(() => {
    setList({ status: "loading" });
    if (!office) return;
    let current = true;
    client.loadTemplates(office, query).then(
      (templates) => {
        if (!current) return;
        setList({ status: "ready", templates });
        const key = `${office}\n${query}`;
        if (chosenFor.current !== key) {
          chosenFor.current = key;
          const first = templates[0];
          setDraft(
            first
              ? draftFromTemplate(first)
              : adminRef.current
                ? blankDraft(userRef.current)
                : null,
          );
          setConfirmArchive(false);
          setError(null);
        }
      },
      (failure: unknown) => {
        if (!current) return;
        if (reasonOf(failure) === "unauthorized") {
          leaveForSignIn();
          return;
        }
        setList({ status: "error" });
      },
    );
    return () => {
      current = false;
    };
  }, [client, office, query, attempt]);

  // After a field goes in, the caret stands right after it.
  useLayoutEffect(() => {
    const at = pendingCaret.current;
    const element = body.current;
    if (at === null || !element) return;
    pendingCaret.current = null;
    element.focus();
    element.setSelectionRange(at, at);
  });

  const edit = (change: Partial<TemplateDraft>) => {
    setDraft((current) => (current ? { ...current, ...change } : current));
    setError(null);
  };

  const choose = (next: TemplateDraft | null) => {
    setDraft(next);
    setConfirmArchive(false);
    setError(null);
    setCaret(null);
    setMenuActive(0);
    setMenuDismissed(false);
  };

  const begin = (action: Action): boolean => {
    if (busyRef.current || !office || !draft || !admin) return false;
    busyRef.current = true;
    setBusy(action);
    return true;
  };

  const finish = () => {
    busyRef.current = false;
    setBusy(null);
  };

  const addToList = (template: ReplyTemplate) =>
    setList((current) =>
      current.status === "ready"
        ? { status: "ready", templates: withTemplate(current.templates, template) }
        : current,
    );

  const save = async () => {
    if (busyRef.current || !office || !draft || !admin) return;
    const problem = validateDraft(draft);
    if (problem) {
      setError(problem);
      return;
    }
    if (!begin("save")) return;
    try {
      const saved = draft.id
        ? await client.updateTemplate(office, draft.id, draftInput(draft))
        : await client.createTemplate(office, draftInput(draft));
      setDraft(draftFromTemplate(saved));
      addToList(saved);
    } catch (failure) {
      const reason = reasonOf(failure);
      if (reason === "unauthorized") leaveForSignIn();
      else setError(reason === "forbidden" ? FORBIDDEN_CHANGE : "Couldn't save this template.");
    } finally {
      finish();
    }
  };

  const duplicate = async () => {
    if (busyRef.current || !office || !draft || !admin) return;
    const copy: TemplateDraft = { ...draft, name: copyName(draft.name) };
    if (draft.id === null) {
      setDraft({ ...copy, id: null, useCount: 0 });
      setError(null);
      return;
    }
    if (!begin("duplicate")) return;
    try {
      const saved = await client.createTemplate(office, draftInput(copy));
      setDraft(draftFromTemplate(saved));
      setConfirmArchive(false);
      setError(null);
      addToList(saved);
    } catch (failure) {
      setError(
        reasonOf(failure) === "forbidden" ? FORBIDDEN_CHANGE : "Couldn't duplicate this template.",
      );
    } finally {
      finish();
    }
  };

  const archive = async () => {
    if (busyRef.current || !office || !draft?.id || !admin) return;
    const id = draft.id;
    if (!begin("archive")) return;
    try {
      await client.archiveTemplate(office, id);
      const remaining = list.status === "ready" ? list.templates.filter((t) => t.id !== id) : [];
      setList((current) =>
        current.status === "ready"
          ? { status: "ready", templates: current.templates.filter((t) => t.id !== id) }
          : current,
      );
      const first = remaining[0];
      choose(first ? draftFromTemplate(first) : admin ? blankDraft(userName) : null);
    } catch (failure) {
      setError(
        reasonOf(failure) === "forbidden"
          ? "Only an office admin can archive templates."
          : "Couldn't archive this template.",
      );
    } finally {
      finish();
    }
  };

  // The field menu: merge fields offered at an open "{" in the body.
  const trigger = admin && draft && caret !== null ? findBraceTrigger(draft.body, caret) : null;
  const fieldOptions =
    trigger && !menuDismissed
      ? mergeFields.filter((token) => token.includes(trigger.query.toLowerCase()))
      : [];
  const menuShown = fieldOptions.length > 0;
  const menuIndex = Math.min(menuActive, Math.max(0, fieldOptions.length - 1));
  const menuId = `${ids}-fields`;
  const fieldOptionId = (index: number) => `${ids}-field-${index}`;

  const insert = useCallback(
    (token: string) => {
      if (!draft) return;
      const result = insertField(draft.body, caret ?? draft.body.length, token);
      pendingCaret.current = result.caret;
      setDraft({ ...draft, body: result.text });
      setCaret(result.caret);
      setMenuActive(0);
      setMenuDismissed(false);
      setError(null);
    },
    [draft, caret],
  );

  const bodyKeys = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!menuShown || event.nativeEvent.isComposing) return;
    const count = fieldOptions.length;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setMenuActive((menuIndex + 1) % count);
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setMenuActive((menuIndex - 1 + count) % count);
    } else if ((event.key === "Enter" || event.key === "Tab") && !event.shiftKey) {
      event.preventDefault();
      insert(fieldOptions[menuIndex]!);
    } else if (event.key === "Escape") {
      event.preventDefault();
      setMenuDismissed(true);
    }
  };

  const templates = list.status === "ready" ? list.templates : [];

  return (
    <div className="flex h-screen min-h-0">
      <section
        aria-labelledby={`${ids}-heading`}
        className="flex w-[320px] shrink-0 flex-col border-r border-line bg-white/60"
      >
        <div className="flex flex-col gap-3 border-b border-line p-4">
          <h1 id={`${ids}-heading`} className="text-2xl text-ink">
            Reply templates
          </h1>
          <div className="relative">
            <Search
              aria-hidden
              className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground"
            />
            <input
              type="search"
              aria-label="Search templates"
              placeholder="Search templates"
              value={searchText}
              onChange={(event) => setSearchText(event.currentTarget.value)}
              className="block h-9 w-full rounded-card border border-input bg-white pr-3 pl-9 text-sm text-ink placeholder:text-muted-foreground outline-none focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40"
            />
          </div>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto p-2" data-state={list.status}>
          {list.status === "loading" ? (
            <p role="status" className="px-2 py-3 text-sm text-secondary-text">
              Loading templates…
            </p>
          ) : list.status === "error" ? (
            <div
              role="alert"
              data-state="error"
              className="flex flex-col items-start gap-2 px-2 py-3"
            >
              <p className="text-sm font-medium text-destructive">Couldn't load templates.</p>
              <button
                type="button"
                className={secondaryButton}
                onClick={() => {
                  void clearApiCache();
                  setAttempt((n) => n + 1);
                }}
              >
                Try again
              </button>
            </div>
          ) : templates.length === 0 ? (
            <p className="px-2 py-3 text-sm text-secondary-text">No reply templates yet.</p>
          ) : (
            <ul className="flex flex-col gap-1" aria-label="Templates">
              {templates.map((template) => {
                const current = draft?.id === template.id;
                return (
                  <li key={template.id}>
                    <button
                      type="button"
                      aria-current={current ? "true" : undefined}
                      data-template-id={template.id}
                      onClick={() => choose(draftFromTemplate(template))}
                      className={cx(
                        "flex w-full flex-col items-start gap-1 rounded-lg px-3 py-2 text-left transition-colors",
                        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40",
                        current ? "bg-accent text-accent-foreground" : "text-ink hover:bg-muted",
                      )}
                    >
                      <span className="w-full truncate text-sm font-medium">{template.name}</span>
                      <span className="flex max-w-full items-center gap-1.5 text-xs text-secondary-text">
                        <span className="shrink-0 rounded-full border border-line bg-white px-1.5 py-px text-[11px] text-muted-foreground">
                          {template.category ?? "Any"}
                        </span>
                        <span className="truncate">
                          used {template.useCount}× · {template.authorName}
                        </span>
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        {admin ? (
          <div className="border-t border-line p-3">
            <button
              type="button"
              onClick={() => choose(blankDraft(userName))}
              className={cx(secondaryButton, "w-full")}
            >
              <Plus aria-hidden className="size-4" />
              New template
            </button>
          </div>
        ) : null}
      </section>

      <section aria-label="Template" className="min-w-0 flex-1 overflow-y-auto">
        {draft ? (
          <div className="mx-auto flex max-w-3xl flex-col gap-5 p-6">
            <div className="flex items-start gap-4">
              <div className="flex min-w-0 flex-1 flex-col gap-1">
                <input
                  aria-label="Template name"
                  placeholder="Template name"
                  value={draft.name}
                  readOnly={!admin}
                  onChange={(event) => edit({ name: event.currentTarget.value })}
                  className="w-full rounded-md border-0 bg-transparent px-1 font-serif text-2xl text-ink placeholder:text-muted-foreground outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
                />
                <div className="flex flex-wrap items-center gap-2 px-1 text-xs text-secondary-text">
                  <input
                    aria-label="Category"
                    placeholder="Category"
                    value={draft.category}
                    readOnly={!admin}
                    onChange={(event) => edit({ category: event.currentTarget.value })}
                    className="h-7 w-44 rounded-md border border-input bg-white px-2 text-xs text-ink placeholder:text-muted-foreground outline-none focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40"
                  />
                  <span>
                    used {draft.useCount}× · {draft.authorName.trim() || "You"}
                  </span>
                </div>
              </div>
              {admin ? (
                <div className="flex shrink-0 items-center gap-2">
                  <button
                    type="button"
                    disabled={busy !== null}
                    onClick={() => void duplicate()}
                    className={secondaryButton}
                  >
                    <Copy aria-hidden className="size-4" />
                    Duplicate
                  </button>
                  <button
                    type="button"
                    disabled={busy !== null}
                    onClick={() => void save()}
                    className={primaryButton}
                  >
                    {busy === "save" ? "Saving…" : "Save"}
                  </button>
                </div>
              ) : (
                <p className="max-w-56 shrink-0 text-right text-sm text-secondary-text">
                  Only office admins can change templates.
                </p>
              )}
            </div>

            <label className="flex flex-col gap-1.5">
              <span className="text-sm font-medium text-ink">Subject</span>
              <input
                aria-label="Subject"
                placeholder="Subject"
                value={draft.subject}
                readOnly={!admin}
                onChange={(event) => edit({ subject: event.currentTarget.value })}
                className="block h-9 w-full rounded-card border border-input bg-white px-3 text-sm text-ink placeholder:text-muted-foreground outline-none focus-visible:border-primary/60 focus-visible:ring-2 focus-visible:ring-primary/40 read-only:bg-muted/40"
              />
            </label>

            <div className="flex flex-col gap-1.5">
              <span className="text-sm font-medium text-ink" id={`${ids}-body`}>
                Body
              </span>
              <div className="relative">
                <SlotEditor
                  value={draft.body}
                  onChange={(value, at) => {
                    edit({ body: value });
                    setCaret(at);
                    setMenuActive(0);
                    setMenuDismissed(false);
                  }}
                  onCaret={setCaret}
                  onKeyDown={bodyKeys}
                  textareaRef={body}
                  label="Template body"
                  placeholder="Write the reply. Use {first_name}, {case_id}, and {staffer_name}."
                  rows={12}
                  disabled={!admin}
                  controls={menuShown ? menuId : undefined}
                  activeDescendant={menuShown ? fieldOptionId(menuIndex) : undefined}
                />
                {menuShown ? (
                  <ul
                    id={menuId}
                    role="listbox"
                    aria-label="Insert field"
                    className="absolute top-10 left-3 z-20 flex min-w-48 animate-pop-in-fast flex-col gap-0.5 rounded-card border border-line bg-popover p-1 shadow-lg shadow-ink/10"
                  >
                    {fieldOptions.map((token, index) => (
                      <li
                        key={token}
                        id={fieldOptionId(index)}
                        role="option"
                        aria-selected={index === menuIndex}
                        onMouseDown={(event) => {
                          event.preventDefault();
                          insert(token);
                        }}
                        className={cx(
                          "cursor-pointer rounded-md px-2.5 py-1.5 font-mono text-xs",
                          index === menuIndex ? "bg-accent text-accent-foreground" : "text-ink",
                        )}
                      >
                        {`{${token}}`}
                      </li>
                    ))}
                  </ul>
                ) : null}
              </div>
              <div className="flex flex-wrap items-center gap-1.5 text-xs text-secondary-text">
                <span className="mr-1 font-medium text-ink">Insert field</span>
                {mergeFields.map((token) => (
                  <button
                    key={token}
                    type="button"
                    disabled={!admin}
                    onClick={() => insert(token)}
                    className="rounded-full border border-line bg-white px-2 py-0.5 font-mono text-[11px] text-ink hover:bg-accent hover:text-accent-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40 disabled:opacity-50"
                  >
                    {token}
                  </button>
                ))}
                <span className="ml-1">Type {"{"} to insert</span>
              </div>
            </div>

            <label className="flex items-center gap-2 text-sm text-ink">
              <input
                type="checkbox"
                checked={draft.shared}
                disabled={!admin}
                onChange={(event) => edit({ shared: event.currentTarget.checked })}
                className="size-4 accent-primary"
              />
              Available to everyone in the office
            </label>

            <p className="text-xs text-secondary-text">Shortcut in composer: / then type</p>

            {error ? (
              <p role="alert" className="text-sm font-medium text-destructive">
                {error}
              </p>
            ) : null}

            {admin && draft.id ? (
              <div>
                {confirmArchive ? (
                  <button
                    type="button"
                    disabled={busy !== null}
                    onClick={() => void archive()}
                    className="inline-flex h-9 items-center gap-2 rounded-card border border-destructive bg-white px-4 text-sm font-medium text-destructive hover:bg-red-50 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-destructive/30 disabled:opacity-50"
                  >
                    <Archive aria-hidden className="size-4" />
                    Archive this template
                  </button>
                ) : (
                  <button
                    type="button"
                    onClick={() => setConfirmArchive(true)}
                    className="text-xs text-secondary-text underline underline-offset-4 hover:text-ink focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
                  >
                    Archive
                  </button>
                )}
              </div>
            ) : null}
          </div>
        ) : list.status === "ready" ? (
          <EmptyState
            className="h-full"
            title="No reply templates yet"
            detail="Saved replies for the office show up here. In a case, type / in Reply or Note to insert one."
          />
        ) : null}
      </section>
    </div>
  );
}
