import { useLoaderData, useOutletContext } from "react-router";
import { Building2, Mail, Pencil, Phone, MapPin } from "lucide-react";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { cx } from "../../foundation/ui/cx";
import { usePageTitle } from "../../foundation/ui/pageTitle";
import { secondaryButton } from "../../foundation/ui/controls";
import { PageBody } from "../../foundation/ui/frame";
import { EmptyState } from "../../foundation/ui/states";
import { formatDate } from "../../foundation/vocabulary/format";
import { constituentDisplayName } from "../../foundation/vocabulary/names";
import { caseStatuses, statusLabel, statusTone } from "../../foundation/vocabulary/status";
import { casePath } from "../../foundation/workspace/paths";
import {
  contactFormFrom,
  contactKindLabel,
  countOf,
  plural,
  titleLine,
  type ContactDetail,
} from "./contacts";
import type { ContactsContext } from "./ContactsScreen";

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** The catalogue statuses with a count above 0, in catalogue order. */
export function statusPills(counts: unknown): Array<{ value: string; count: number }> {
  if (typeof counts !== "object" || counts === null) return [];
  const record = counts as Record<string, unknown>;
  return caseStatuses
    .map((status) => ({
      value: status.value,
      count: Object.prototype.hasOwnProperty.call(record, status.value)
        ? countOf(record[status.value])
        : 0,
    }))
    .filter((entry) => entry.count > 0);
}

export function ContactDetailPage() {
  const detail = useLoaderData() as ContactDetail;
  const { openEditDialog } = useOutletContext<ContactsContext>();
  const contact = detail.contact;
  const caseCount = countOf(detail.caseCount);
  const cases = Array.isArray(detail.cases) ? detail.cases.filter((c) => c && c.id != null) : [];
  const address = [contact.addressLine1, contact.city, contact.province, contact.postalCode]
    .map(text)
    .filter(Boolean)
    .join(", ");
  const email = text(contact.email);
  const phone = text(contact.phone);
  const website = text(contact.website);

  usePageTitle(`${text(contact.name) || "Contact"} — Ombrel`);

  return (
    <PageBody>
      <article
        className="flex flex-col gap-5 rounded-card border border-line bg-white p-6 shadow-sm"
        data-contact-detail
      >
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="flex min-w-0 flex-col gap-1">
            <span className="w-fit rounded-full bg-slate-100 px-2 py-0.5 text-xs text-slate-700">
              {contactKindLabel(contact.kind)}
            </span>
            <h1 className="text-2xl text-ink">{contact.name}</h1>
            <p className="text-sm text-secondary-text">{titleLine(contact) || "—"}</p>
          </div>
          <button
            type="button"
            className={secondaryButton}
            onClick={() => openEditDialog(contactFormFrom(contact))}
          >
            <Pencil aria-hidden className="size-4" />
            Edit
          </button>
        </div>
        {email || phone || website || text(contact.addressLine1) || text(contact.city) ? (
          <ul className="flex flex-col gap-2 text-sm">
            {email ? (
              <li className="flex items-center gap-2">
                <Mail aria-hidden className="size-4 text-secondary-text" />
                <span>{email}</span>
              </li>
            ) : null}
            {phone ? (
              <li className="flex items-center gap-2">
                <Phone aria-hidden className="size-4 text-secondary-text" />
                <span>{phone}</span>
              </li>
            ) : null}
            {website ? (
              <li className="flex items-center gap-2">
                <Building2 aria-hidden className="size-4 text-secondary-text" />
                <span>{website}</span>
              </li>
            ) : null}
            {text(contact.addressLine1) || text(contact.city) ? (
              <li className="flex items-center gap-2" data-address>
                <MapPin aria-hidden className="size-4 text-secondary-text" />
                <span>{address}</span>
              </li>
            ) : null}
          </ul>
        ) : null}
        <section
          aria-labelledby="contact-involvement"
          className="rounded-card border border-line bg-paper/60 p-4"
        >
          <div className="flex items-center justify-between gap-2">
            <h2 id="contact-involvement" className="font-sans text-sm font-semibold text-ink">
              Case involvement
            </h2>
            <span className="text-sm text-secondary-text">
              {caseCount > 0 ? plural(caseCount, "case") : "Cases"}
            </span>
          </div>
          {caseCount === 0 ? (
            <EmptyState
              compact
              title="Not linked to any cases yet"
              detail="Cases that use this contact will show up here."
            />
          ) : (
            <ul className="mt-3 flex flex-wrap gap-2" aria-label="Cases by status">
              {statusPills(detail.statusCounts).map((pill) => (
                <li
                  key={pill.value}
                  data-status={pill.value}
                  className={cx(
                    "rounded-full px-2.5 py-0.5 text-xs font-medium",
                    statusTone(pill.value),
                  )}
                >
                  {statusLabel(pill.value)} {pill.count}
                </li>
              ))}
            </ul>
          )}
        </section>
        {cases.length > 0 ? (
          <section aria-labelledby="contact-cases" className="flex flex-col gap-2">
            <h2 id="contact-cases" className="font-sans text-sm font-semibold text-ink">
              Cases
            </h2>
            <ul className="flex flex-col gap-2">
              {cases.map((item) => {
                const role = text(item.role);
                const line = [
                  constituentDisplayName(item),
                  role,
                  `Opened ${formatDate(item.openedAt)}`,
                ]
                  .filter(Boolean)
                  .join(" · ");
                return (
                  <li key={String(item.id)}>
                    <button
                      type="button"
                      data-case-id={String(item.id)}
                      onClick={() => void directedNavigate(casePath(String(item.id)))}
                      className="flex w-full items-center justify-between gap-3 rounded-card border border-line bg-white p-3 text-left hover:border-primary/40 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary/40"
                    >
                      <span className="flex min-w-0 flex-col">
                        <span className="truncate font-medium text-ink">{item.title}</span>
                        <span className="truncate text-xs text-secondary-text">{line}</span>
                      </span>
                      <span
                        className={cx(
                          "shrink-0 rounded-full px-2 py-0.5 text-xs font-medium",
                          statusTone(item.status),
                        )}
                      >
                        {statusLabel(item.status)}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          </section>
        ) : null}
      </article>
    </PageBody>
  );
}
