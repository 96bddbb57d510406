import { beforeEach, describe, expect, it, vi } from "vitest";
import { handOverBytes, invoke } from "./bridge";
import {
  SERVICE_ORIGIN,
  apiFetch,
  apiFetchBytes,
  clearApiCache,
  toServicePath,
  type ApiRequest,
} from "./api";

vi.mock("./bridge", () => ({
  invoke: vi.fn(),
  handOverBytes: vi.fn(),
  listenHostEvent: vi.fn(() => () => {}),
}));

const invokeMock = vi.mocked(invoke);
const handOverMock = vi.mocked(handOverBytes);

function answer(
  record: Partial<{
    status: number;
    statusText: string;
    headers: [string, string][];
    body: string | Uint8Array | Blob;
  }>,
) {
  invokeMock.mockResolvedValueOnce({
    status: 200,
    statusText: "OK",
    headers: [],
    body: "",
    ...record,
  });
}

function sentRequest(call = 0): ApiRequest {
  const [cmd, args] = invokeMock.mock.calls[call]!;
  expect(cmd).toBe("api_request");
  return (args as { request: ApiRequest }).request;
}

function bytesOfBase64(text: string): number[] {
  return Array.from(atob(text), (c) => c.charCodeAt(0));
}

beforeEach(() => {
  invokeMock.mockReset();
  handOverMock.mockReset();
  // By default the page cannot hand bytes over (as outside the program): files go as Base64.
  handOverMock.mockResolvedValue(null);
});

describe("toServicePath", () => {
  const origin = new URL(SERVICE_ORIGIN);
  const otherPort = origin.port === "9999" ? "9998" : "9999";
  it.each([
    ["/api/me", "/api/me"],
    ["/api/crm/cases?organizationId=a%20b&x=1", "/api/crm/cases?organizationId=a%20b&x=1"],
    [`${SERVICE_ORIGIN}/api/me`, "/api/me"],
    [`${SERVICE_ORIGIN}/api/me?x=1#x`, "/api/me?x=1"],
    [`${SERVICE_ORIGIN}/api/auth/get-session#frag`, "/api/auth/get-session"],
  ])("sends %s as %s", (input, expected) => {
    expect(toServicePath(input)).toBe(expected);
  });

  it.each([
    ["another host", `${origin.protocol}//elsewhere.example/api/me`],
    ["another port", `${origin.protocol}//${origin.hostname}:${otherPort}/api/me`],
    ["another scheme", `http://${origin.host}/api/me`],
    ["a user name", `${origin.protocol}//someone@${origin.host}/api/me`],
    ["a password", `${origin.protocol}//a:b@${origin.host}/api/me`],
    ["two leading slashes", `//${origin.host}/api/me`],
    ["a relative path", "api/me"],
    ["text that does not parse", "http://["],
  ])("leaves a URL with %s unchanged", (_label, input) => {
    expect(toServicePath(input)).toBe(input);
  });

  it("treats an explicit default port like an omitted one", () => {
    const explicit = new URL(SERVICE_ORIGIN);
    const port = explicit.port || (explicit.protocol === "https:" ? "443" : "80");
    expect(toServicePath(`${explicit.protocol}//${explicit.hostname}:${port}/api/me`)).toBe(
      "/api/me",
    );
  });
});

describe("apiFetch request", () => {
  it("upper-cases the method, defaults to GET and sends no body field without a body", async () => {
    answer({});
    answer({});
    await apiFetch("/api/me");
    await apiFetch("/api/x", { method: "post" });
    expect(sentRequest(0)).toEqual({ method: "GET", path: "/api/me", headers: {} });
    expect(sentRequest(0)).not.toHaveProperty("body");
    expect(sentRequest(1).method).toBe("POST");
  });

  it.each([
    [
      "a Headers object",
      new Headers({
        "Content-Type": "application/json",
        Accept: "text/plain",
        "X-Custom": "1",
        Authorization: "t",
      }),
    ],
    [
      "a list of pairs",
      [
        ["Content-Type", "application/json"],
        ["ACCEPT", "text/plain"],
        ["x-custom", "1"],
        ["cookie", "a=b"],
      ] as [string, string][],
    ],
    ["a plain map", { "content-TYPE": "application/json", accept: "text/plain", "X-Custom": "1" }],
  ])("keeps only content-type and accept from %s", async (_label, headers) => {
    answer({});
    await apiFetch("/api/x", { method: "POST", headers, body: "{}" });
    expect(sentRequest().headers).toEqual({
      "content-type": "application/json",
      accept: "text/plain",
    });
  });

  it.each([
    ["an empty string", ""],
    ["JSON text", '{"a":1}'],
    ["text that is no JSON", "hello"],
  ])("sends %s as a json body unchanged", async (_label, text) => {
    answer({});
    await apiFetch("/api/x", { method: "POST", body: text });
    expect(sentRequest().body).toEqual({ kind: "json", text });
  });

  it("sends multipart form data part by part in entry order, files byte for byte", async () => {
    const big = new Uint8Array(32768 * 2 + 123);
    for (let i = 0; i < big.length; i += 1) big[i] = (i * 31 + 7) & 0xff;
    const form = new FormData();
    form.append("caseId", "c-1");
    form.append("file", new File([big], "scan.pdf", { type: "application/pdf" }));
    form.append("empty", new File([], "empty.txt", { type: "" }));
    form.append("note", "zwei ✓");
    answer({});
    await apiFetch("/api/crm/documents", { method: "POST", body: form });

    const body = sentRequest().body;
    expect(body?.kind).toBe("form");
    const parts = body?.kind === "form" ? body.parts : [];
    expect(parts.map((p) => [p.kind, p.name])).toEqual([
      ["field", "caseId"],
      ["file", "file"],
      ["file", "empty"],
      ["field", "note"],
    ]);
    expect(parts[0]).toEqual({ kind: "field", name: "caseId", value: "c-1" });
    expect(parts[3]).toEqual({ kind: "field", name: "note", value: "zwei ✓" });
    const file = parts[1]!;
    expect(file).toMatchObject({ kind: "file", filename: "scan.pdf", type: "application/pdf" });
    if (file.kind !== "file") throw new Error("not a file part");
    expect(bytesOfBase64(file.data as string)).toEqual(Array.from(big));
    expect(parts[2]).toEqual({
      kind: "file",
      name: "empty",
      filename: "empty.txt",
      type: "",
      data: "",
    });
  });

  it("names the id of a file the host took as bytes instead of writing it as Base64", async () => {
    const bytes = new Uint8Array(70000).fill(7);
    const file = new File([bytes], "scan.pdf", { type: "application/pdf" });
    const ids = ["0123456789abcdef0123456789abcdef", null];
    handOverMock.mockImplementation(async () => ids.shift() ?? null);
    const form = new FormData();
    form.append("file", file);
    form.append("second", new File(["ab"], "b.txt", { type: "text/plain" }));
    answer({});
    await apiFetch("/api/crm/cases/c-1/documents", { method: "POST", body: form });

    expect(handOverMock).toHaveBeenCalledTimes(2);
    expect(handOverMock.mock.calls[0]![0]).toBe(form.get("file"));
    const body = sentRequest().body;
    const parts = body?.kind === "form" ? body.parts : [];
    expect(parts[0]).toEqual({
      kind: "file",
      name: "file",
      filename: "scan.pdf",
      type: "application/pdf",
      data: { hostBytes: "0123456789abcdef0123456789abcdef" },
    });
    // The host did not keep the second file: it goes as text.
    expect(parts[1]).toMatchObject({ kind: "file", filename: "b.txt", data: btoa("ab") });
  });

  it.each([
    ["a byte buffer", new Uint8Array([1, 2, 3])],
    ["URL-encoded parameters", new URLSearchParams({ a: "1" })],
    ["a blob", new Blob(["x"])],
  ])("refuses %s as body before sending anything", async (_label, body) => {
    await expect(apiFetch("/api/x", { method: "POST", body })).rejects.toThrow(
      /^Request failed\.$/,
    );
    expect(invokeMock).not.toHaveBeenCalled();
  });
});

describe("apiFetch response", () => {
  it("drops Set-Cookie in any case and keeps every other header in order, repeats included", async () => {
    answer({
      headers: [
        ["content-type", "application/json"],
        ["Set-Cookie", "s=1"],
        ["set-cookie", "t=2"],
        ["SET-COOKIE", "u=3"],
        ["x-trace", "a"],
        ["x-trace", "b"],
        ["bad name", "skipped"],
      ],
      body: btoa('{"ok":true}'),
    });
    const response = await apiFetch("/api/me");
    expect(response.headers.get("set-cookie")).toBeNull();
    expect(response.headers.get("x-trace")).toBe("a, b");
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual({ ok: true });
  });

  it.each([204, 205, 304])("gives a %i no body", async (status) => {
    answer({ status, statusText: "", body: "" });
    const response = await apiFetch("/api/x");
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
  });

  it("gives a 200 with an empty body an empty text body", async () => {
    answer({ body: "" });
    const response = await apiFetch("/api/x");
    expect(response.body).not.toBeNull();
    expect(await response.text()).toBe("");
  });

  it("decodes binary bodies byte for byte and takes the media type from content-type", async () => {
    const bytes = [0, 255, 128, 10, 13, 0xe2, 0x9c];
    answer({
      headers: [["Content-Type", "application/octet-stream"]],
      body: btoa(String.fromCharCode(...bytes)),
    });
    const blob = await (await apiFetch("/api/doc")).blob();
    expect(blob.type).toBe("application/octet-stream");
    expect(Array.from(new Uint8Array(await blob.arrayBuffer()))).toEqual(bytes);
  });

  it("takes a body handed over as bytes as it is", async () => {
    const bytes = new Uint8Array(4096).map((_, i) => (i * 7) % 256);
    answer({ headers: [["content-type", "application/pdf"]], body: bytes });
    const blob = await (await apiFetch("/api/crm/documents/d1/download")).blob();
    expect(blob.type).toBe("application/pdf");
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(bytes);
  });

  it.each([401, 404, 500])("resolves with a %i response", async (status) => {
    answer({ status, statusText: "Nope", body: btoa("{}") });
    const response = await apiFetch("/api/x");
    expect(response.status).toBe(status);
    expect(response.statusText).toBe("Nope");
    expect(response.ok).toBe(false);
  });

  it("rejects with 'Request failed.' when the command is rejected, whatever the host said", async () => {
    invokeMock.mockRejectedValueOnce(new Error("curl: could not resolve host secret.internal"));
    const failure = apiFetch("/api/x");
    await expect(failure).rejects.toThrow(/^Request failed\.$/);
  });

  it("rejects with 'Request failed.' on a record it cannot use", async () => {
    invokeMock.mockResolvedValueOnce(null);
    await expect(apiFetch("/api/x")).rejects.toThrow(/^Request failed\.$/);
    invokeMock.mockResolvedValueOnce({
      status: 200,
      statusText: "OK",
      headers: [],
      body: "@@not base64",
    });
    await expect(apiFetch("/api/x")).rejects.toThrow(/^Request failed\.$/);
  });
});

describe("apiFetchBytes", () => {
  it("sends the same request as apiFetch and gives the handed-over bytes themselves", async () => {
    const bytes = new Uint8Array(4096).map((_, i) => (i * 7) % 256);
    answer({ headers: [["content-type", "application/pdf"]], body: bytes });
    const got = await apiFetchBytes(`${SERVICE_ORIGIN}/api/crm/documents/d1/download?o=1`);
    expect(sentRequest()).toEqual({
      method: "GET",
      path: "/api/crm/documents/d1/download?o=1",
      headers: {},
    });
    expect(got.status).toBe(200);
    expect(got.headers.get("content-type")).toBe("application/pdf");
    expect(got.bytes).toBe(bytes);
    // A large body may come in parts while the host reads it; the download asks for that.
    expect(invokeMock.mock.calls[0]![1]).toMatchObject({ bodyInParts: true });
  });

  it("gives a body handed over in parts as the Blob the bridge made of them", async () => {
    const blob = new Blob(["%PDF-1.7"]);
    answer({ headers: [["content-type", "application/pdf"]], body: blob });
    expect((await apiFetchBytes("/api/crm/documents/d1/download")).bytes).toBe(blob);
    answer({ body: blob });
    // apiFetch never asks for parts.
    await apiFetch("/api/x");
    expect(invokeMock.mock.calls[1]![1]).toEqual({ request: expect.anything() });
  });

  it.each([
    ["a Base64 body, decoded", 200, btoa("\u0000\u00ffPDF"), [0, 255, 80, 68, 70]],
    ["a 404 with its body", 404, btoa("{}"), [123, 125]],
    ["no body for a 204", 204, btoa("x"), []],
  ])("gives %s", async (_label, status, body, expected) => {
    answer({ status, body });
    const got = await apiFetchBytes("/api/x");
    expect(got.status).toBe(status);
    expect(Array.from(got.bytes as Uint8Array)).toEqual(expected);
  });

  it("rejects with 'Request failed.' on a failed command or a record it cannot use", async () => {
    invokeMock.mockRejectedValueOnce(new Error("offline"));
    await expect(apiFetchBytes("/api/x")).rejects.toThrow(/^Request failed\.$/);
    invokeMock.mockResolvedValueOnce({ status: "200", headers: [], body: "" });
    await expect(apiFetchBytes("/api/x")).rejects.toThrow(/^Request failed\.$/);
  });
});

describe("clearApiCache", () => {
  it("invokes clear_api_cache with no arguments and swallows a failure", async () => {
    invokeMock.mockResolvedValueOnce(null);
    await expect(clearApiCache()).resolves.toBeUndefined();
    expect(invokeMock).toHaveBeenLastCalledWith("clear_api_cache", {});
    invokeMock.mockRejectedValueOnce(new Error("denied"));
    await expect(clearApiCache()).resolves.toBeUndefined();
  });
});

describe("when a request leaves", () => {
  it.each([
    ["without a body", {}, true],
    ["with a null body", { body: null }, true],
    ["with a text body", { method: "POST", body: "{}" }, false],
  ] as const)("%s: in the caller's own task: %s", async (_case, init, synchronous) => {
    answer({});
    const pending = apiFetch("/api/auth/get-session", init);
    expect(invokeMock.mock.calls.length).toBe(synchronous ? 1 : 0);
    await pending;
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });
});
