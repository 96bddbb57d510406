import {
  LoadFailed,
  redirectLocation,
  redirectToLogin,
  requestJson,
} from "../../foundation/data/request";
import { getSession } from "../../foundation/session/auth";
import { noteWorkspaceRefused, resetForwardCycle } from "../../foundation/session/loaders";
import {
  clearActiveOrgId,
  getActiveOrgId,
  setActiveOrgId,
} from "../../foundation/stores/sessionStore";
import type {
  Organization,
  WorkspaceLoaderData,
  WorkspaceSummary,
  WorkspaceUser,
} from "../../foundation/workspace/context";

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** An id is opaque: kept exactly as sent, but it must be a non-blank string. */
function opaqueId(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

function count(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

function readOrganizations(value: unknown): Organization[] | null {
  if (!Array.isArray(value)) return null;
  const organizations: Organization[] = [];
  for (const element of value) {
    if (!isObject(element)) continue;
    const id = opaqueId(element.id);
    if (id === null) continue;
    organizations.push({
      id,
      name: text(element.name) ?? "",
      slug: text(element.slug),
      role: text(element.role),
    });
  }
  return organizations;
}

function readUser(value: unknown, fallback: unknown): WorkspaceUser {
  const user = isObject(value) ? value : {};
  const session = isObject(fallback) ? fallback : {};
  return {
    id: opaqueId(user.id) ?? opaqueId(session.id) ?? "",
    name: text(user.name) ?? text(session.name) ?? "",
    email: text(user.email) ?? text(session.email) ?? "",
  };
}

function readSummary(body: unknown): WorkspaceSummary | null {
  if (!isObject(body) || !isObject(body.summary)) return null;
  const summary = body.summary;
  return {
    openCaseCount: count(summary.openCaseCount),
    waitingCaseCount: count(summary.waitingCaseCount),
    urgentCaseCount: count(summary.urgentCaseCount),
    resolvedThisMonthCount: count(summary.resolvedThisMonthCount),
  };
}

/** The signed-in user of a session answer, or null when nobody is signed in. */
function sessionUser(answer: unknown): JsonObject | null {
  const data = isObject(answer) && "data" in answer ? answer.data : answer;
  return isObject(data) && isObject(data.user) ? data.user : null;
}

/**
 * The office's queue snapshot. A 2xx answer without a summary is an office with no snapshot
 * to show; only an answer that can't be read (or none at all) counts as a failure.
 */
async function loadSummary(
  officeId: string,
): Promise<{ summary: WorkspaceSummary | null; summaryFailed: boolean }> {
  try {
    const body = await requestJson(
      `/api/crm/bootstrap?organizationId=${encodeURIComponent(officeId)}`,
    );
    return { summary: readSummary(body), summaryFailed: false };
  } catch (error) {
    if (redirectLocation(error) !== null) throw error;
    return { summary: null, summaryFailed: true };
  }
}

/** A refusal of the workspace's own requests while the session looked valid is reported on. */
async function refusalNoted<T>(load: () => Promise<T>): Promise<T> {
  try {
    return await load();
  } catch (error) {
    if (redirectLocation(error) !== null) noteWorkspaceRefused();
    throw error;
  }
}

/**
 * Loader of "/dashboard": who is signed in, which offices the account has, which one is
 * active (the stored one when it is still an office, else the first), and its snapshot.
 */
export async function workspaceLoader(): Promise<WorkspaceLoaderData> {
  let session: unknown;
  try {
    session = await getSession();
  } catch {
    throw new LoadFailed(null);
  }
  const signedIn = sessionUser(session);
  if (!signedIn) throw redirectToLogin();

  const me = await refusalNoted(() => requestJson("/api/me"));
  if (!isObject(me)) throw new LoadFailed(200);
  const organizations = readOrganizations(me.organizations);
  if (organizations === null) throw new LoadFailed(200);
  const user = readUser(me.user, signedIn);

  const offices = organizations.filter((org) => org.slug !== "admin");
  const stored = getActiveOrgId();
  const activeOrgId = offices.some((office) => office.id === stored)
    ? stored
    : (offices[0]?.id ?? null);
  if (activeOrgId === null) clearActiveOrgId();
  else setActiveOrgId(activeOrgId);

  const { summary, summaryFailed } =
    activeOrgId === null
      ? { summary: null, summaryFailed: false }
      : await refusalNoted(() => loadSummary(activeOrgId));
  resetForwardCycle();

  return {
    user,
    organizations,
    activeOrgId,
    noOffice: offices.length === 0,
    summary,
    summaryFailed,
  };
}
