// apiFetch: a fetch-like call that carries every request to the Casework
// service through the host's api_request command, and rebuilds an ordinary
// Response from the record the host answers with.
import { handOverBytes, invoke } from "./bridge";

/** Origin of the Casework service, fixed at build time. */
export const SERVICE_ORIGIN: string =
  typeof __OMBREL_SERVICE_ORIGIN__ === "string"
    ? __OMBREL_SERVICE_ORIGIN__
    : "https://localhost:8443";

const REQUEST_FAILED = "Request failed.";
const FILE_SLICE = 32768;

export type FormPart =
  | { kind: "field"; name: string; value: string }
  | {
      kind: "file";
      name: string;
      filename: string;
      type: string;
      /** Standard Base64 of the bytes, or the id under which they were handed to the host. */
      data: string | { hostBytes: string };
    };

export type ApiBody = { kind: "json"; text: string } | { kind: "form"; parts: FormPart[] };

export interface ApiRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body?: ApiBody;
}

export interface ApiResponse {
  status: number;
  statusText: string;
  headers: [string, string][];
  /**
   * Standard Base64 of the body; the bridge hands large bodies over as the bytes themselves, and
   * a large body asked for in parts as a Blob.
   */
  body: string | Uint8Array | Blob;
}

/**
 * Options of apiFetch: the Fetch API's. Only method, headers and body are
 * read; credentials, signal, mode, cache and the rest are accepted and ignored
 * (the host owns cookies, caching and time-outs).
 */
export type ApiFetchInit = RequestInit;

function effectivePort(url: URL): string {
  if (url.port) return url.port;
  if (url.protocol === "https:") return "443";
  if (url.protocol === "http:") return "80";
  return "";
}

/** Turns a URL on the service origin into its path and query; leaves anything else unchanged. */
export function toServicePath(input: string): string {
  if (input.startsWith("/") && !input.startsWith("//")) return input;
  let url: URL;
  let origin: URL;
  try {
    url = new URL(input);
    origin = new URL(SERVICE_ORIGIN);
  } catch {
    return input;
  }
  const sameOrigin =
    url.protocol === origin.protocol &&
    url.hostname === origin.hostname &&
    effectivePort(url) === effectivePort(origin);
  if (!sameOrigin || url.username !== "" || url.password !== "") return input;
  return url.pathname + url.search;
}

function headerMap(headers: ApiFetchInit["headers"]): Record<string, string> {
  const entries: [string, string][] = [];
  if (!headers) {
    // nothing
  } else if (typeof Headers !== "undefined" && headers instanceof Headers) {
    headers.forEach((value, name) => entries.push([name, value]));
  } else if (Array.isArray(headers)) {
    for (const pair of headers) {
      if (Array.isArray(pair) && pair.length >= 2) entries.push([String(pair[0]), String(pair[1])]);
    }
  } else {
    for (const [name, value] of Object.entries(headers)) entries.push([name, String(value)]);
  }
  const kept: Record<string, string> = {};
  for (const [name, value] of entries) {
    const lower = name.toLowerCase();
    if (lower === "content-type" || lower === "accept") kept[lower] = value;
  }
  return kept;
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let offset = 0; offset < bytes.length; offset += FILE_SLICE) {
    const slice = bytes.subarray(offset, offset + FILE_SLICE);
    binary += String.fromCharCode.apply(null, slice as unknown as number[]);
  }
  return btoa(binary);
}

type NativeBase64 = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

function base64ToBytes(text: string | undefined | null): Uint8Array<ArrayBuffer> {
  if (!text) return new Uint8Array(new ArrayBuffer(0));
  const native = (Uint8Array as unknown as NativeBase64).fromBase64;
  if (typeof native === "function") return native(text);
  const binary = atob(text);
  const bytes = new Uint8Array(new ArrayBuffer(binary.length));
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function readFileBytes(file: Blob): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === "function") return new Uint8Array(await file.arrayBuffer());
  // Older Blob implementations without arrayBuffer().
  return new Uint8Array(
    await new Promise<ArrayBuffer>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(file);
    }),
  );
}

async function toApiBody(body: ApiFetchInit["body"]): Promise<ApiBody | undefined> {
  if (body === undefined || body === null) return undefined;
  if (typeof body === "string") return { kind: "json", text: body };
  if (typeof FormData !== "undefined" && body instanceof FormData) {
    const parts: FormPart[] = [];
    for (const [name, value] of body.entries()) {
      if (typeof value === "string") {
        parts.push({ kind: "field", name, value });
      } else {
        // The bytes go to the host as bytes when the page can hand them over; as Base64 text
        // in the message otherwise.
        const handed = await handOverBytes(value);
        const data = handed ? { hostBytes: handed } : bytesToBase64(await readFileBytes(value));
        parts.push({ kind: "file", name, filename: value.name, type: value.type ?? "", data });
      }
    }
    return { kind: "form", parts };
  }
  throw new Error("unsupported body");
}

const BODILESS = new Set([204, 205, 304]);

interface ReadRecord {
  status: number;
  statusText: string;
  headers: Headers;
  bytes: Uint8Array<ArrayBuffer> | Blob;
}

function readRecord(record: ApiResponse): ReadRecord {
  if (!record || typeof record !== "object" || typeof record.status !== "number") {
    throw new Error("malformed response record");
  }
  const headers = new Headers();
  for (const pair of Array.isArray(record.headers) ? record.headers : []) {
    if (!Array.isArray(pair) || pair.length < 2) continue;
    const [name, value] = pair;
    if (typeof name !== "string" || name.toLowerCase() === "set-cookie") continue;
    try {
      headers.append(name, String(value));
    } catch {
      // A pair the header set refuses is skipped.
    }
  }
  // The bytes sit in a buffer of their own; the media type of the body comes
  // from the service's content-type header.
  const bytes =
    record.body instanceof Uint8Array
      ? (record.body as Uint8Array<ArrayBuffer>)
      : typeof Blob !== "undefined" && record.body instanceof Blob
        ? record.body
        : base64ToBytes(typeof record.body === "string" ? record.body : "");
  return {
    status: record.status,
    statusText: typeof record.statusText === "string" ? record.statusText : "",
    headers,
    bytes,
  };
}

async function send(input: string, init: ApiFetchInit, bodyInParts = false): Promise<ApiResponse> {
  const request: ApiRequest = {
    method: (init.method ?? "GET").toUpperCase(),
    path: toServicePath(String(input)),
    headers: headerMap(init.headers),
  };
  // A request without a body goes out in this task, not after a turn of the microtask queue: at
  // start-up the session look-up then leaves while the rest of the UI's script is evaluated.
  const body = init.body === undefined || init.body === null ? null : await toApiBody(init.body);
  if (body) request.body = body;
  return invoke<ApiResponse>("api_request", bodyInParts ? { request, bodyInParts } : { request });
}

/** Fetch-like access to the Casework service through the host. Rejects only with "Request failed.". */
export async function apiFetch(input: string, init: ApiFetchInit = {}): Promise<Response> {
  try {
    const { status, statusText, headers, bytes } = readRecord(await send(input, init));
    return new Response(BODILESS.has(status) ? null : bytes, { status, statusText, headers });
  } catch {
    throw new Error(REQUEST_FAILED);
  }
}

/**
 * An answer whose body is wanted as bytes: its status, its headers and the body's bytes. A large
 * body is a Blob already: the host hands it over in parts as it reads it.
 */
export interface ApiBytes {
  status: number;
  headers: Headers;
  bytes: Uint8Array<ArrayBuffer> | Blob;
}

/**
 * apiFetch for a body wanted as bytes (a document's download): the same request through the
 * host, answered with the bytes as they arrived instead of a Response, which would copy a large
 * body twice more in the page's thread. Rejects only with "Request failed.".
 */
export async function apiFetchBytes(input: string, init: ApiFetchInit = {}): Promise<ApiBytes> {
  try {
    const { status, headers, bytes } = readRecord(await send(input, init, true));
    return { status, headers, bytes: BODILESS.has(status) ? new Uint8Array(0) : bytes };
  } catch {
    throw new Error(REQUEST_FAILED);
  }
}

/** Empties the host's response cache. Never rejects. */
export async function clearApiCache(): Promise<void> {
  try {
    await invoke("clear_api_cache", {});
  } catch {
    // The cache simply stays; nothing for the caller to do.
  }
}
