export type RequestReason = "offline" | "unauthorized" | "missing" | "failed";

/** Raised by the inbox client; the reason doubles as the message. */
export class InboxRequestError extends Error {
  readonly reason: RequestReason;

  constructor(reason: RequestReason) {
    super(reason);
    this.name = "InboxRequestError";
    this.reason = reason;
  }
}

/** Raised by the case write, audit and suggestion calls; `field` names the input at fault. */
export class CaseRequestError extends Error {
  readonly reason: RequestReason;
  readonly field: string | undefined;

  constructor(reason: RequestReason, field?: string) {
    super(reason);
    this.name = "CaseRequestError";
    this.reason = reason;
    this.field = field;
  }
}
