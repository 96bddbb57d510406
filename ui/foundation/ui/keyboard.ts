// Keyboard labels and key-event helpers.

function platformText(): string | null {
  if (typeof navigator === "undefined") return null;
  return navigator.platform || navigator.userAgent || "";
}

export function isApplePlatform(): boolean {
  const text = platformText();
  return text !== null && /Mac|iPhone|iPad/.test(text);
}

/** The modifier key's label: "⌘" on Apple platforms, else "Ctrl". */
export function modifierLabel(): string {
  return isApplePlatform() ? "⌘" : "Ctrl";
}

export function platformLabel(): string {
  if (isApplePlatform()) return "Mac: ⌘";
  if ((platformText() ?? "").includes("Win")) return "Windows: Ctrl";
  return "Ctrl";
}

/** The Meta or the Control key is held; either counts on every platform. */
export function hasModifier(event: { metaKey: boolean; ctrlKey: boolean }): boolean {
  return event.metaKey || event.ctrlKey;
}

/** True for inputs, text areas, selects and editable content, where keys belong to typing. */
export function isTypingTarget(element: EventTarget | Element | null | undefined): boolean {
  if (!element || typeof (element as Element).tagName !== "string") return false;
  const el = element as HTMLElement;
  const tag = el.tagName.toLowerCase();
  if (tag === "input" || tag === "textarea" || tag === "select") return true;
  if (el.isContentEditable === true) return true;
  const editable =
    typeof el.getAttribute === "function" ? el.getAttribute("contenteditable") : null;
  return editable !== null && editable.toLowerCase() !== "false";
}
