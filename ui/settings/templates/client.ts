// The reply template record and the templates client (list, create, update, archive).
import { clearLocalActivity } from "../../foundation/stores/sessionStore";
import { apiFetch } from "../../foundation/transport/api";

/** A saved reply of the office, as read from the service. */
export interface ReplyTemplate {
  id: string;
  name: string;
  category: string | null;
  subject: string | null;
  /** Kept exactly as the service sent it. */
  body: string;
  shared: boolean;
  useCount: number;
  authorName: string;
  archivedAt: string | null;
}

/** What a create or an update sends. */
export interface TemplateInput {
  name: string;
  category: string | null;
  subject: string | null;
  body: string;
  shared: boolean;
}

export type TemplateRequestReason = "offline" | "unauthorized" | "forbidden" | "missing" | "failed";

/** Raised by the templates client; the reason doubles as the message. */
export class TemplateRequestError extends Error {
  readonly reason: TemplateRequestReason;

  constructor(reason: TemplateRequestReason) {
    super(reason);
    this.name = "TemplateRequestError";
    this.reason = reason;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function readText(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** The template in a service answer, or null when it misses a required field. */
export function normalizeTemplate(value: unknown): ReplyTemplate | null {
  if (!isObject(value)) return null;
  const id = readText(value.id);
  const name = readText(value.name);
  const body = value.body;
  if (id === null || name === null || typeof body !== "string" || body.trim() === "") return null;
  const useCount = value.useCount;
  return {
    id,
    name,
    category: readText(value.category),
    subject: readText(value.subject),
    body,
    shared: value.shared !== false,
    useCount:
      typeof useCount === "number" && Number.isFinite(useCount) && useCount > 0 ? useCount : 0,
    authorName: readText(value.authorName) ?? "Office",
    archivedAt: readText(value.archivedAt),
  };
}

interface Answer {
  status: number;
  body: unknown;
}

const ok = (status: number) => status >= 200 && status <= 299;

/** The one request step: offline, 401 (after clearing the local case changes), 403, or the answer. */
async function request(path: string, init?: RequestInit): Promise<Answer> {
  let response: Response;
  try {
    response = await apiFetch(path, init);
  } catch {
    throw new TemplateRequestError("offline");
  }
  if (response.status === 401) {
    clearLocalActivity();
    throw new TemplateRequestError("unauthorized");
  }
  if (response.status === 403) throw new TemplateRequestError("forbidden");
  if (response.status === 204 || response.status === 205)
    return { status: response.status, body: null };
  let body: unknown = null;
  try {
    body = JSON.parse(await response.text()) as unknown;
  } catch {
    body = null;
  }
  return { status: response.status, body };
}

const base = "/api/crm/templates";

function officeQuery(office: string, query?: string): string {
  const params = new URLSearchParams({ organizationId: office });
  const q = query?.trim() ?? "";
  if (q !== "") params.set("q", q);
  return `?${params.toString()}`;
}

function json(method: string, body: unknown): RequestInit {
  return { method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
}

/** The office's active templates, in the service's order, optionally searched. */
export async function loadTemplates(office: string, query?: string): Promise<ReplyTemplate[]> {
  const answer = await request(base + officeQuery(office, query));
  if (answer.status === 404) throw new TemplateRequestError("missing");
  if (!ok(answer.status)) throw new TemplateRequestError("failed");
  const list = Array.isArray(answer.body)
    ? answer.body
    : isObject(answer.body) && Array.isArray(answer.body.templates)
      ? answer.body.templates
      : null;
  if (list === null) throw new TemplateRequestError("failed");
  const templates: ReplyTemplate[] = [];
  for (const element of list) {
    const template = normalizeTemplate(element);
    if (template && template.archivedAt === null) templates.push(template);
  }
  return templates;
}

function saved(answer: Answer): ReplyTemplate {
  if (!ok(answer.status)) throw new TemplateRequestError("failed");
  const template = normalizeTemplate(answer.body);
  if (template === null) throw new TemplateRequestError("failed");
  return template;
}

const trimmedOrNull = (text: string | null) => {
  const trimmed = (text ?? "").trim();
  return trimmed === "" ? null : trimmed;
};

/** Creates a template; category and subject go trimmed, null when empty. */
export async function createTemplate(office: string, draft: TemplateInput): Promise<ReplyTemplate> {
  return saved(
    await request(
      base + officeQuery(office),
      json("POST", {
        name: draft.name,
        category: trimmedOrNull(draft.category),
        subject: trimmedOrNull(draft.subject),
        body: draft.body,
        shared: draft.shared,
      }),
    ),
  );
}

/** Updates a template; category and subject go trimmed, an empty text when empty. */
export async function updateTemplate(
  office: string,
  id: string,
  draft: TemplateInput,
): Promise<ReplyTemplate> {
  return saved(
    await request(
      `${base}/${encodeURIComponent(id)}${officeQuery(office)}`,
      json("PATCH", {
        name: draft.name,
        category: (draft.category ?? "").trim(),
        subject: (draft.subject ?? "").trim(),
        body: draft.body,
        shared: draft.shared,
      }),
    ),
  );
}

/** Archives a template: it leaves the office's list. */
export async function archiveTemplate(office: string, id: string): Promise<void> {
  const answer = await request(`${base}/${encodeURIComponent(id)}/archive${officeQuery(office)}`, {
    method: "POST",
  });
  if (!ok(answer.status)) throw new TemplateRequestError("failed");
}

/** The client as one value, for screens that take it as an input. */
export const templatesClient = { loadTemplates, createTemplate, updateTemplate, archiveTemplate };
export type TemplatesClient = typeof templatesClient;
