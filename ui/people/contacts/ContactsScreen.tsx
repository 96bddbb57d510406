// The contacts screen: a searchable card grid of the office's outside contacts, the dialog to
// create and edit one, and (with a contact id in the address) the contact's detail page.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { Outlet, useLoaderData, useParams, useRevalidator } from "react-router";
import { Plus, Search } from "lucide-react";
import { resourceLoader } from "../../foundation/data/loaders";
import { isBrowserOnline } from "../../foundation/data/online";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { cx } from "../../foundation/ui/cx";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { primaryButton, textField } from "../../foundation/ui/controls";
import { OfficeCrumb, PageHeader } from "../../foundation/ui/frame";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import {
  activeOfficeName,
  useWorkspace,
  type WorkspaceContext,
} from "../../foundation/workspace/context";
import { ContactDialog, type DialogError } from "./ContactDialog";
import {
  blankContactForm,
  contactKindLabel,
  countOf,
  listContacts,
  plural,
  saveContact,
  titleLine,
  type ContactForm,
  type ContactSummary,
} from "./contacts";

/** What the contacts screen hands to the detail page. */
export interface ContactsContext extends WorkspaceContext {
  activeOrgId: string;
  openEditDialog: (form: ContactForm) => void;
  refreshList: () => void;
}

export const contactPath = (id: string) => `/dashboard/contacts/${encodeURIComponent(id)}`;

export function ContactsScreen() {
  const workspace = useWorkspace();
  const loaderData = useLoaderData() as { organizationId: string } | undefined;
  const office = workspace.activeOrgId ?? loaderData?.organizationId ?? null;
  const { contactId } = useParams();
  const revalidator = useRevalidator();

  const [reload, setReload] = useState(0);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [form, setForm] = useState<ContactForm>(blankContactForm);
  const [dialogError, setDialogError] = useState<DialogError>(null);
  const [saving, setSaving] = useState(false);

  const refreshList = useCallback(() => setReload((n) => n + 1), []);
  const openDialog = useCallback((next: ContactForm) => {
    setForm(next);
    setDialogError(null);
    setDialogOpen(true);
  }, []);

  const save = async () => {
    if (form.name.trim() === "" || !office || saving) return;
    setDialogError(null);
    setSaving(true);
    const result = await saveContact(office, form);
    setSaving(false);
    if (!result.ok) {
      setDialogError(
        isBrowserOnline() ? { message: "Couldn't save this contact." } : { offline: true },
      );
      return;
    }
    setDialogOpen(false);
    refreshList();
    void revalidator.revalidate();
    const id = result.id ?? form.id;
    void directedNavigate(id === undefined ? "/dashboard/contacts" : contactPath(id));
  };

  const dialog = dialogOpen ? (
    <ContactDialog
      form={form}
      error={dialogError}
      saving={saving}
      onChange={setForm}
      onSave={() => void save()}
      onCancel={() => setDialogOpen(false)}
    />
  ) : null;

  if (contactId !== undefined && office) {
    const context: ContactsContext = {
      ...workspace,
      activeOrgId: office,
      openEditDialog: openDialog,
      refreshList,
    };
    return (
      <>
        <PageHeader
          crumbs={[
            <OfficeCrumb key="office" name={activeOfficeName(workspace)} />,
            <button
              key="contacts"
              type="button"
              className="font-medium text-ink underline-offset-4 hover:underline"
              onClick={() => void directedNavigate("/dashboard/contacts")}
            >
              Contacts
            </button>,
            "Detail",
          ]}
        />
        <Outlet context={context} />
        {dialog}
      </>
    );
  }

  return (
    <ContactList
      office={office}
      officeName={activeOfficeName(workspace)}
      reload={reload}
      onNew={() => openDialog(blankContactForm())}
      dialog={dialog}
    />
  );
}

interface ContactListProps {
  office: string | null;
  officeName: string;
  reload: number;
  onNew: () => void;
  dialog: ReactNode;
}

function ContactList({ office, officeName, reload, onNew, dialog }: ContactListProps) {
  const [text, setText] = useState("");
  const [query, setQuery] = useState("");

  usePageTitle("Contacts — Ombrel");

  // The query follows the box 200 ms after the last keystroke.
  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(text.trim()), 200);
    return () => window.clearTimeout(timer);
  }, [text]);

  const { state, retry } = resourceLoader(
    () => (office ? listContacts(office, query) : Promise.resolve([] as ContactSummary[])),
    [office, query, reload],
  );
  const contacts = state.status === "ready" ? state.data : [];

  return (
    <>
      <PageHeader
        crumbs={[officeName, "Contacts"]}
        actions={
          <p className="hidden text-sm text-secondary-text sm:block" data-contact-count>
            {contacts.length > 0 ? plural(contacts.length, "contact") : "Contacts"}
          </p>
        }
      />
      <div className="flex flex-col gap-4 p-6">
        <div className="flex flex-wrap items-center gap-3 rounded-card border border-line bg-[#FFF6E8] p-3">
          <div className="relative min-w-[14rem] flex-1">
            <Search
              aria-hidden
              className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-secondary-text"
            />
            <input
              type="search"
              value={text}
              onChange={(event) => setText(event.target.value)}
              placeholder="Search by name, org, email, or phone"
              aria-label="Search contacts by name, organization, email, or phone"
              className={cx(textField, "pl-9")}
            />
          </div>
          <button type="button" className={primaryButton} onClick={onNew}>
            <Plus aria-hidden className="size-4" />
            New contact
          </button>
        </div>
        {state.status === "loading" ? (
          <div
            role="status"
            aria-busy="true"
            aria-live="polite"
            className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3 2xl:grid-cols-4"
          >
            <span className="sr-only">Loading contacts</span>
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} className="h-28 w-full" />
            ))}
          </div>
        ) : state.status === "error" ? (
          <ErrorState title="Couldn't load contacts" onRetry={retry} />
        ) : contacts.length === 0 ? (
          query !== "" ? (
            <EmptyState
              title="No contacts matched"
              detail="Try a different name, organization, email, or phone."
            />
          ) : (
            <EmptyState title="No contacts yet" detail="Add your first external contact." />
          )
        ) : (
          <ul
            className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3 2xl:grid-cols-4"
            aria-label="Contacts"
          >
            {contacts.map((contact) => (
              <li key={String(contact.id)}>
                <ContactCard contact={contact} />
              </li>
            ))}
          </ul>
        )}
      </div>
      {dialog}
    </>
  );
}

function ContactCard({ contact }: { contact: ContactSummary }) {
  const cases = countOf(contact.caseCount);
  const open = countOf(contact.openCaseCount);
  const subtitle = titleLine(contact) || contactKindLabel(contact.kind);
  return (
    <button
      type="button"
      data-contact-id={String(contact.id)}
      onClick={() => void directedNavigate(contactPath(String(contact.id)))}
      className="flex h-full w-full flex-col items-start gap-1 rounded-card border border-line bg-white p-4 text-left shadow-sm transition-[box-shadow,border-color] hover:border-primary/40 hover:shadow-md focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
    >
      <span className="w-full truncate font-medium text-ink">{contact.name}</span>
      <span className="w-full truncate text-sm text-secondary-text">{subtitle}</span>
      <span className="mt-2 flex items-center gap-2 text-xs">
        <span className="rounded-full bg-slate-100 px-2 py-0.5 text-slate-700">
          {plural(cases, "case")}
        </span>
        {open > 0 ? <span className="font-medium text-amber-700">{open} open</span> : null}
      </span>
    </button>
  );
}
