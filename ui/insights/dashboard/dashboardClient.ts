// The dashboard's record client: five reads, one per panel, and adding a tracked keyword.
import { apiFetch } from "../../foundation/transport/api";
import {
  normalizeAge,
  normalizeChannels,
  normalizeIssues,
  normalizeKeywords,
  normalizeStaffers,
  type AgeReport,
  type Bucket,
  type ChannelsReport,
  type IssueReport,
  type KeywordReport,
  type Range,
  type StafferReport,
} from "./reports";

export type DashboardErrorReason = "offline" | "unauthorized" | "missing" | "conflict" | "failed";

/** A failed dashboard request; the reason is also the message. */
export class DashboardRequestError extends Error {
  readonly reason: DashboardErrorReason;

  constructor(reason: DashboardErrorReason) {
    super(reason);
    this.name = "DashboardRequestError";
    this.reason = reason;
  }
}

export interface SavedKeyword {
  id: string | null;
  term: string;
}

export interface DashboardClient {
  loadChannels(office: string, bucket: Bucket, range: Range): Promise<ChannelsReport>;
  loadKeywords(office: string, range: Range): Promise<KeywordReport>;
  addKeyword(office: string, term: string): Promise<SavedKeyword>;
  loadOpenByAge(office: string): Promise<AgeReport>;
  loadOpenByIssue(office: string): Promise<IssueReport>;
  loadOpenByStaffer(office: string): Promise<StafferReport>;
}

interface Answer {
  status: number;
  body: unknown;
}

/** The common step: the transport, the sign-in statuses and the JSON body. */
async function send(path: string, init?: RequestInit): Promise<Answer> {
  let response: Response;
  try {
    response = await apiFetch(path, init);
  } catch {
    throw new DashboardRequestError("offline");
  }
  if (response.status === 401 || response.status === 403) {
    throw new DashboardRequestError("unauthorized");
  }
  let body: unknown = null;
  if (response.status !== 204 && response.status !== 205) {
    try {
      body = JSON.parse(await response.text()) as unknown;
    } catch {
      body = null;
    }
  }
  return { status: response.status, body };
}

async function read<T>(
  path: string,
  params: Record<string, string>,
  normalize: (body: unknown) => T,
): Promise<T> {
  const { status, body } = await send(`${path}?${new URLSearchParams(params).toString()}`);
  if (status === 404) throw new DashboardRequestError("missing");
  if (status < 200 || status > 299) throw new DashboardRequestError("failed");
  try {
    return normalize(body);
  } catch {
    throw new DashboardRequestError("failed");
  }
}

const BASE = "/api/crm/dashboard";

export const dashboardClient: DashboardClient = {
  loadChannels: (office, bucket, range) =>
    read(`${BASE}/channels`, { organizationId: office, bucket, range }, normalizeChannels),
  loadKeywords: (office, range) =>
    read(`${BASE}/keywords`, { organizationId: office, range }, normalizeKeywords),
  loadOpenByAge: (office) => read(`${BASE}/open-by-age`, { organizationId: office }, normalizeAge),
  loadOpenByIssue: (office) =>
    read(`${BASE}/open-by-issue`, { organizationId: office }, normalizeIssues),
  loadOpenByStaffer: (office) =>
    read(`${BASE}/open-by-staffer`, { organizationId: office }, normalizeStaffers),

  async addKeyword(office, term) {
    const trimmed = term.trim();
    if (trimmed === "") throw new DashboardRequestError("failed");
    const { status, body } = await send(
      `${BASE}/keywords?${new URLSearchParams({ organizationId: office }).toString()}`,
      {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ term: trimmed }),
      },
    );
    if (status === 404) throw new DashboardRequestError("missing");
    if (status === 409) throw new DashboardRequestError("conflict");
    if (status < 200 || status > 299) throw new DashboardRequestError("failed");
    const saved =
      typeof body === "object" && body !== null ? (body as Record<string, unknown>) : {};
    const id =
      typeof saved.id === "string" || typeof saved.id === "number" ? String(saved.id) : null;
    const answeredTerm =
      typeof saved.term === "string" && saved.term.trim() ? saved.term.trim() : null;
    return { id, term: answeredTerm ?? trimmed };
  },
};
