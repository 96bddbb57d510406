// The Contacts and Details tabs of the case page.
import type { ReactNode, Ref } from "react";
import { Building2, Mail, Phone } from "lucide-react";
import { EmptyState } from "../../foundation/ui/states";
import { formatDate } from "../../foundation/vocabulary/format";
import { statusLabel } from "../../foundation/vocabulary/status";
import { contactMethodLabel } from "../records/contactMethods";
import { readText, type JsonObject } from "../records/text";
import type { CaseContact, RelatedCase } from "./caseDetail";

const join = (parts: Array<string | null | undefined>, separator: string) =>
  parts.filter((part): part is string => typeof part === "string" && part !== "").join(separator);

export function ContactsTab({ contacts }: { contacts: readonly CaseContact[] }) {
  if (contacts.length === 0) {
    return (
      <EmptyState
        title="No linked contacts"
        detail="Contacts added to this case will show up here."
      />
    );
  }
  return (
    <ul aria-label="Linked contacts" className="grid gap-3 sm:grid-cols-2">
      {contacts.map((contact) => {
        const line =
          join([contact.title, contact.organizationName], " · ") ||
          (contact.kind ?? "").replace(/_/g, " ");
        const reach = join([contact.email, contact.phone], " · ");
        return (
          <li
            key={contact.id}
            data-contact-id={contact.id}
            className="flex flex-col gap-1 rounded-card border border-line bg-white p-3"
          >
            <div className="flex items-start justify-between gap-2">
              <div className="min-w-0">
                <p className="truncate text-sm font-semibold text-ink">{contact.name}</p>
                {line ? (
                  <p className="flex items-center gap-1 text-xs text-secondary-text">
                    <Building2 aria-hidden className="size-3.5 shrink-0" />
                    {line}
                  </p>
                ) : null}
              </div>
              {contact.role ? (
                <span className="shrink-0 rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground">
                  {contact.role}
                </span>
              ) : null}
            </div>
            {reach ? (
              <p className="flex items-center gap-1 text-xs text-secondary-text">
                {contact.email ? (
                  <Mail aria-hidden className="size-3.5" />
                ) : (
                  <Phone aria-hidden className="size-3.5" />
                )}
                {reach}
              </p>
            ) : null}
            {contact.notes ? (
              <p className="text-xs text-secondary-text italic">{contact.notes}</p>
            ) : null}
          </li>
        );
      })}
    </ul>
  );
}

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2 rounded-card border border-line bg-white p-4">
      <h3 className="text-base text-ink">{title}</h3>
      {children}
    </section>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3 py-1.5 text-sm">
      <dt className="text-secondary-text">{label}</dt>
      <dd className="text-right text-ink">{children}</dd>
    </div>
  );
}

export interface DetailsTabProps {
  record: JsonObject;
  constituentName: string;
  relatedCases: readonly RelatedCase[];
  assigneeName: string | null;
  onAssign: () => void;
  assignButtonRef?: Ref<HTMLButtonElement>;
}

export function DetailsTab({
  record,
  constituentName,
  relatedCases,
  assigneeName,
  onAssign,
  assignButtonRef,
}: DetailsTabProps) {
  const title = readText(record.title) ?? "";
  const category = readText(record.category);
  const summary = readText(record.summary) ?? readText(record.description);
  const email = readText(record.constituentEmail);
  const phone = readText(record.constituentPhone);
  const city = readText(record.constituentCity);
  const province = readText(record.constituentProvince);
  const line1 = readText(record.constituentAddressLine1);
  const line2 = readText(record.constituentAddressLine2);
  const postal = readText(record.constituentPostalCode);
  const place = join([city, province], ", ");
  const address = line1 || postal ? join([line1, line2, postal], ", ") : "";

  return (
    <div className="grid gap-3 md:grid-cols-2">
      <Card title="Case">
        <p className="text-sm font-medium text-ink">{title}</p>
        {category ? (
          <span className="self-start rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground">
            {category}
          </span>
        ) : null}
        {summary ? (
          <p className="text-sm whitespace-pre-wrap text-ink">{summary}</p>
        ) : (
          <p className="text-sm text-muted-foreground">No description provided.</p>
        )}
      </Card>
      <Card title="Constituent">
        <p className="text-sm font-medium text-ink">{constituentName}</p>
        {email ? <p className="text-sm text-ink">{email}</p> : null}
        {phone ? <p className="text-sm text-ink">{phone}</p> : null}
        {place ? <p className="text-sm text-ink">{place}</p> : null}
        {address ? <p className="text-sm text-ink">{address}</p> : null}
        {!email && !phone && !city ? (
          <p className="text-sm text-muted-foreground">No contact details on file.</p>
        ) : null}
      </Card>
      <Card title="Case details">
        <dl className="flex flex-col rows-divided">
          <Row label="Contact method">{contactMethodLabel(record.contactMethod)}</Row>
          <Row label="Status">{statusLabel(record.status)}</Row>
          <Row label="Opened">{formatDate(record.openedAt ?? record.createdAt)}</Row>
          <Row label="Due">{formatDate(record.dueAt)}</Row>
          <Row label="Resolved">{formatDate(record.resolvedAt)}</Row>
          <Row label="Assigned to">
            <button
              ref={assignButtonRef}
              type="button"
              onClick={onAssign}
              className="rounded-md px-1.5 py-0.5 font-medium text-accent-foreground underline-offset-4 hover:underline"
            >
              {assigneeName ?? "Unassigned"}
            </button>
          </Row>
        </dl>
      </Card>
      {relatedCases.length > 0 ? (
        <Card title={`Other files — ${constituentName}`}>
          <ul className="flex flex-col rows-divided">
            {relatedCases.map((related) => (
              <li key={related.id} className="py-1.5">
                <p className="text-sm font-medium text-ink">{related.title}</p>
                <p className="text-xs text-secondary-text">
                  {statusLabel(related.status)} · {related.priority ?? ""} ·{" "}
                  {formatDate(related.openedAt)}
                </p>
              </li>
            ))}
          </ul>
        </Card>
      ) : null}
    </div>
  );
}
