// Small helpers shared by the launcher and the flows: condition waits and a direct HTTPS client
// for the stand-in service (the flows' independent view of what the service answers).
import https from "node:https";

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Polls `probe` until it returns a truthy value and returns that value; throws with `what` and
 * the last value seen when `timeoutMs` passes first. `probe` may throw to stop at once.
 */
export async function waitUntil(what, timeoutMs, probe, intervalMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() >= end) {
      throw new Error(
        `timed out after ${timeoutMs} ms waiting for ${what} (last: ${JSON.stringify(last)})`,
      );
    }
    await pause(intervalMs);
  }
}

/**
 * One HTTPS request to the service, trusting the local certificate authority. `body` is sent
 * as JSON, `form` (an object of fields) as an HTML form would send it. Answers
 * { status, headers, text, json } (json is null when the body is not JSON).
 */
export function requestService({ serviceUrl, ca }, method, path, { body, form, cookie } = {}) {
  const url = new URL(path, serviceUrl);
  const headers = { accept: form ? "text/html" : "application/json" };
  let payload;
  if (form !== undefined) {
    payload = new URLSearchParams(form).toString();
    headers["content-type"] = "application/x-www-form-urlencoded";
  } else if (body !== undefined) {
    payload = JSON.stringify(body);
    headers["content-type"] = "application/json";
  }
  if (payload !== undefined) headers["content-length"] = Buffer.byteLength(payload);
  if (cookie) headers.cookie = cookie;
  return new Promise((resolve, reject) => {
    const request = https.request(
      url,
      { method, headers, ca, servername: "localhost", timeout: 20000 },
      (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          let json = null;
          try {
            json = JSON.parse(text);
          } catch {
            // not JSON
          }
          resolve({ status: response.statusCode, headers: response.headers, text, json });
        });
        response.on("error", reject);
      },
    );
    request.on("timeout", () => request.destroy(new Error(`${method} ${path}: no answer`)));
    request.on("error", reject);
    if (payload !== undefined) request.write(payload);
    request.end();
  });
}
