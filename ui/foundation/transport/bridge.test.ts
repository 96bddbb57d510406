import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HAND_OVER_PART, handOverBytes, invoke, listenHostEvent } from "./bridge";

type HostWindow = Window & {
  webkit?: unknown;
  __ombrelHostEvent?: (name: string, payload: unknown) => void;
};
const w = window as HostWindow;
let postMessage: ReturnType<typeof vi.fn>;

beforeEach(() => {
  postMessage = vi.fn().mockResolvedValue(null);
  w.webkit = { messageHandlers: { ombrel: { postMessage } } };
});

afterEach(() => {
  delete w.webkit;
});

describe("invoke", () => {
  it("posts the command and its arguments and resolves with the answer", async () => {
    postMessage.mockResolvedValueOnce({ status: 200 });
    await expect(invoke("api_request", { request: { path: "/api/me" } })).resolves.toEqual({
      status: 200,
    });
    expect(postMessage).toHaveBeenCalledWith({
      cmd: "api_request",
      args: { request: { path: "/api/me" } },
    });
  });

  it("puts bytes handed over before the answer in place of their member", async () => {
    const hand = (window as unknown as { __ombrelHostBytes: (id: unknown, b: unknown) => boolean })
      .__ombrelHostBytes;
    const bytes = new Uint8Array([1, 2, 3]);
    expect(hand("b7", bytes)).toBe(true);
    expect(hand(7, bytes)).toBe(false);
    expect(hand("b8", "not bytes")).toBe(false);
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostBytes: "b7" } });
    const answer = await invoke<{ body: unknown }>("api_request", {});
    expect(answer.body).toBe(bytes);

    // Each delivery is taken once; an answer naming bytes that never came is refused.
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostBytes: "b7" } });
    await expect(invoke("api_request", {})).rejects.toThrow();
  });

  it("makes the parts of a body handed over in parts one Blob, in the order they came", async () => {
    type Hand = (id: unknown, b: unknown, kind?: unknown) => boolean;
    const hand = (window as unknown as { __ombrelHostBytes: Hand }).__ombrelHostBytes;
    const text = (blob: unknown) =>
      new Promise<string>((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result));
        reader.onerror = () => reject(reader.error);
        reader.readAsText(blob as Blob);
      });
    const encode = (t: string) => Uint8Array.from(t, (c) => c.charCodeAt(0));
    expect(hand("p1", encode("first "), "part")).toBe(true);
    expect(hand("p2", encode("other"), "part")).toBe(true);
    expect(hand("p1", encode("second "), "part")).toBe(true);
    expect(hand("p1", encode("third"), "part")).toBe(true);
    expect(hand("p1", "not bytes", "part")).toBe(false);
    expect(hand("p1", encode("?"), "unknown kind")).toBe(false);
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostParts: "p1", count: 3 } });
    const answer = await invoke<{ body: unknown }>("api_request", {});
    expect(answer.body).toBeInstanceOf(Blob);
    expect(await text(answer.body)).toBe("first second third");

    // Parts are taken once; a count that does not match what came is refused, and so are the
    // parts the host told the page to forget.
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostParts: "p1", count: 3 } });
    await expect(invoke("api_request", {})).rejects.toThrow();
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostParts: "p2", count: 2 } });
    await expect(invoke("api_request", {})).rejects.toThrow();
    expect(hand("p3", encode("dropped"), "part")).toBe(true);
    expect(hand("p3", null, "drop")).toBe(true);
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostParts: "p3", count: 1 } });
    await expect(invoke("api_request", {})).rejects.toThrow();

    // Bytes nobody claimed (the page was loaded anew meanwhile, or the answer failed) go a
    // minute after the last that came for them, once other bytes come; parts still coming stay.
    const now = Date.now();
    const clock = vi.spyOn(Date, "now").mockReturnValue(now);
    expect(hand("p4", encode("orphan"), "part")).toBe(true);
    expect(hand("b4", encode("orphan"))).toBe(true);
    expect(hand("p5", encode("slow "), "part")).toBe(true);
    clock.mockReturnValue(now + 50_000);
    expect(hand("p5", encode("but "), "part")).toBe(true);
    clock.mockReturnValue(now + 61_000);
    expect(hand("p5", encode("steady"), "part")).toBe(true);
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostParts: "p4", count: 1 } });
    await expect(invoke("api_request", {})).rejects.toThrow();
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostBytes: "b4" } });
    await expect(invoke("api_request", {})).rejects.toThrow();
    postMessage.mockResolvedValueOnce({ status: 200, body: { hostParts: "p5", count: 3 } });
    expect(await text((await invoke<{ body: unknown }>("api_request", {})).body)).toBe(
      "slow but steady",
    );
  });

  it("rejects when there is no host bridge", async () => {
    delete w.webkit;
    await expect(invoke("clear_api_cache", {})).rejects.toThrow();
  });
});

describe("listenHostEvent", () => {
  it("subscribes once per event, delivers to every handler and unsubscribes with the last", async () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = listenHostEvent("ombrel://sign-in", a);
    const stopB = listenHostEvent("ombrel://sign-in", b);
    expect(postMessage.mock.calls.map(([m]) => m)).toEqual([
      { cmd: "listen", args: { event: "ombrel://sign-in" } },
    ]);

    w.__ombrelHostEvent?.("ombrel://sign-in", null);
    w.__ombrelHostEvent?.("something-else", null);
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledWith(null);

    stopA();
    stopA();
    expect(postMessage).toHaveBeenCalledTimes(1);
    w.__ombrelHostEvent?.("ombrel://sign-in", null);
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(2);

    stopB();
    expect(postMessage).toHaveBeenLastCalledWith({
      cmd: "unlisten",
      args: { event: "ombrel://sign-in" },
    });
  });

  it("ignores a refused subscription and keeps delivering to other handlers when one throws", async () => {
    postMessage.mockRejectedValue(new Error("no permission"));
    const failing = vi.fn(() => {
      throw new Error("boom");
    });
    const second = vi.fn();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const stop1 = listenHostEvent("evt", failing);
    const stop2 = listenHostEvent("evt", second);
    await Promise.resolve();
    w.__ombrelHostEvent?.("evt", { n: 1 });
    expect(second).toHaveBeenCalledWith({ n: 1 });
    expect(errors).toHaveBeenCalled();
    stop1();
    stop2();
  });
});

describe("handOverBytes", () => {
  const id = "00112233445566778899aabbccddeeff";
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("does not try outside the program's own scheme", async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal("fetch", fetchMock);
    await expect(handOverBytes(new Blob(["x"]))).resolves.toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ["the id the host answers", () => new Response(id), id],
    ["null when the host refuses", () => new Response("Not kept", { status: 413 }), null],
    ["null for an answer that is no id", () => new Response("<html>"), null],
    [
      "null when the request fails",
      () => {
        throw new TypeError("refused");
      },
      null,
    ],
  ])("posts the bytes to the host and resolves with %s", async (_label, reply, expected) => {
    vi.stubGlobal("location", { protocol: "app:" });
    const fetchMock = vi.fn(async () => reply());
    vi.stubGlobal("fetch", fetchMock);
    const blob = new Blob(["bytes"]);
    await expect(handOverBytes(blob)).resolves.toBe(expected);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("app://localhost/host-bytes?size=5");
    expect(init.method).toBe("POST");
    expect(new TextDecoder().decode(init.body as ArrayBuffer)).toBe("bytes");
  });

  describe("a file larger than one part", () => {
    const size = 2 * HAND_OVER_PART + 3;
    const file = () => {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = (i * 7) % 251;
      return { bytes, blob: new Blob([bytes]) };
    };

    it.each([
      ["every part kept", [id, id, id], id, 3],
      ["the host refusing the second part", [id, null, id], null, 2],
      [
        "a later part answered with another id",
        [id, "ffeeddccbbaa99887766554433221100", id],
        null,
        2,
      ],
    ])(
      "goes in parts added to the first part's id: %s",
      async (_label, answers, expected, posts) => {
        vi.stubGlobal("location", { protocol: "app:" });
        const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => {
          const answer = answers[fetchMock.mock.calls.length - 1];
          return answer ? new Response(answer) : new Response("Not kept", { status: 413 });
        });
        vi.stubGlobal("fetch", fetchMock);
        const { bytes, blob } = file();
        await expect(handOverBytes(blob)).resolves.toBe(expected);
        expect(fetchMock).toHaveBeenCalledTimes(posts);
        const urls = fetchMock.mock.calls.map(([url]) => url);
        expect(urls).toEqual(
          [
            `app://localhost/host-bytes?size=${HAND_OVER_PART}`,
            `app://localhost/host-bytes?size=${HAND_OVER_PART}&to=${id}`,
            `app://localhost/host-bytes?size=3&to=${id}`,
          ].slice(0, posts),
        );
        if (expected === null) return;
        const sent = new Uint8Array(size);
        let at = 0;
        for (const [, init] of fetchMock.mock.calls) {
          const part = new Uint8Array(init.body as ArrayBuffer);
          sent.set(part, at);
          at += part.length;
        }
        expect(at).toBe(size);
        expect(sent.findIndex((b, i) => b !== bytes[i])).toBe(-1);
      },
    );
  });
});
