// The keyboard shortcut sheet: every key of the workspace with what it does.
import type { KeyboardEvent } from "react";
import { Kbd } from "../../foundation/ui/Kbd";
import { modifierLabel, platformLabel } from "../../foundation/ui/keyboard";
import { Overlay } from "./Overlay";

/** "mod" stands for the modifier key. */
export const shortcutSections: ReadonlyArray<{
  title: string;
  rows: ReadonlyArray<{ label: string; keys: readonly string[] }>;
}> = [
  {
    title: "Global",
    rows: [
      { label: "Command palette", keys: ["mod", "K"] },
      { label: "Search cases", keys: ["mod", "F"] },
      { label: "Settings", keys: ["mod", ","] },
      { label: "New case", keys: ["mod", "N"] },
      { label: "Switch view", keys: ["mod", "1–5"] },
    ],
  },
  {
    title: "In a list",
    rows: [
      { label: "Next / previous", keys: ["J", "K"] },
      { label: "Open case", keys: ["↵"] },
      { label: "Select", keys: ["X"] },
      { label: "Select all", keys: ["mod", "A"] },
    ],
  },
  {
    title: "In a case",
    rows: [
      { label: "Reply", keys: ["R"] },
      { label: "Log call", keys: ["L"] },
      { label: "Assign", keys: ["A"] },
      { label: "Internal note", keys: ["N"] },
      { label: "Set status", keys: ["S"] },
      { label: "Templates", keys: ["/"] },
      { label: "Send / save", keys: ["mod", "↵"] },
    ],
  },
];

/** How a key cap reads to a screen reader. */
function spokenKey(key: string, modifier: string): string {
  if (key === "mod") return modifier === "⌘" ? "Command" : "Control";
  if (key === "↵") return "Enter";
  if (key === ",") return "comma";
  if (key === "/") return "slash";
  if (key === "1–5") return "1 to 5";
  return key;
}

export function ShortcutSheet({ onClose }: { onClose: () => void }) {
  const modifier = modifierLabel();
  // The sheet's own keys: "?" closes it as it opened it.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "?" && !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      onClose();
    }
  };
  return (
    <Overlay
      label="Keyboard shortcuts"
      onClose={onClose}
      onKeyDown={onKeyDown}
      focusablePanel
      panelClassName="top-[10vh] max-h-[85vh] w-[calc(100%-2rem)] max-w-[420px] overflow-y-auto"
    >
      <div className="flex items-center justify-between border-b border-line px-5 py-3">
        <h2 className="font-serif text-lg text-ink">Keyboard shortcuts</h2>
        <span className="text-xs text-secondary-text">{platformLabel()}</span>
      </div>
      <div className="flex flex-col gap-4 px-5 py-4">
        {shortcutSections.map((section) => (
          <section key={section.title} aria-label={section.title}>
            <h3 className="mb-1 text-sm font-medium tracking-wide text-sidebar-caption [font-variant-caps:all-small-caps]">
              {section.title}
            </h3>
            <dl className="flex flex-col">
              {section.rows.map((row) => (
                <div
                  key={row.label}
                  className="flex items-center justify-between gap-3 border-b border-line/60 py-1.5 text-sm last:border-b-0"
                >
                  <dt className="text-ink">{row.label}</dt>
                  <dd className="flex items-center gap-1">
                    <span className="sr-only">
                      {row.keys.map((key) => spokenKey(key, modifier)).join(" ")}
                    </span>
                    {row.keys.map((key) => (
                      <span key={key} aria-hidden>
                        <Kbd>{key === "mod" ? modifier : key}</Kbd>
                      </span>
                    ))}
                  </dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
    </Overlay>
  );
}
