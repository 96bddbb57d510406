// JSON values in session storage, through the guarded session-storage access: a storage
// that is missing or refuses reads as empty and ignores writes.
import { readSession, writeSession } from "../../foundation/stores/sessionStore";

export function readStoredJson(key: string): unknown {
  const raw = readSession(key);
  if (raw === null) return null;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return null;
  }
}

export function writeStoredJson(key: string, value: unknown): void {
  writeSession(key, JSON.stringify(value));
}
