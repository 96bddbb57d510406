import { constituentDisplayName } from "../../foundation/vocabulary/names";
import { isObject, readText } from "../records/text";

/** A constituent as the new-case dialog lists and preselects it. */
export interface ConstituentOption {
  id: string;
  name: string;
  email: string | null;
  phone: string | null;
  city: string | null;
  province: string | null;
}

/** Reads one constituent record of the service; null without a usable id. */
export function readConstituent(value: unknown): ConstituentOption | null {
  if (!isObject(value)) return null;
  const id = readText(value.id);
  if (id === null) return null;
  const person: { preferredName?: string; firstName?: string; lastName?: string } = {};
  const preferred = readText(value.preferredName);
  const first = readText(value.firstName);
  const last = readText(value.lastName);
  if (preferred !== null) person.preferredName = preferred;
  if (first !== null) person.firstName = first;
  if (last !== null) person.lastName = last;
  return {
    id,
    name: constituentDisplayName(person),
    email: readText(value.email),
    phone: readText(value.phone),
    city: readText(value.city),
    province: readText(value.province),
  };
}

export function constituentPlace(person: ConstituentOption): string {
  return [person.city, person.province].filter(Boolean).join(", ");
}

/** Email, phone and place joined by " · ", or "No contact details". */
export function constituentDetails(person: ConstituentOption): string {
  const parts = [person.email, person.phone, constituentPlace(person)].filter(Boolean);
  return parts.length > 0 ? parts.join(" · ") : "No contact details";
}

export interface StaffMember {
  id: string;
  name: string;
}

export function readMember(value: unknown): StaffMember | null {
  if (!isObject(value)) return null;
  const id = readText(value.id);
  const name = readText(value.name);
  if (id === null || name === null) return null;
  return { id, name };
}
