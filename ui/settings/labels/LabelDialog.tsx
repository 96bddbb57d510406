// The dialog that makes a group of labels, makes one label, or edits one.
import { useId, useRef, useState } from "react";
import { Check, X } from "lucide-react";
import { cx } from "../../foundation/ui/cx";
import { primaryButton, secondaryButton, textField } from "../../foundation/ui/controls";
import { createLabel, saveError, succeeded, updateLabel } from "./client";
import { LabelChip } from "./LabelChip";
import { Modal } from "./Modal";
import { fullLabelName, isValidLabelName, normalizeLabelName, parseGroupNames } from "./names";
import { labelPalette, kraftPaper, neutralLabelInk } from "./palette";
import type { LabelRecord } from "./record";

export type LabelDialogMode =
  { kind: "group" } | { kind: "new"; group: string } | { kind: "edit"; label: LabelRecord };

export interface LabelDialogProps {
  mode: LabelDialogMode;
  organizationId: string;
  /** Existing group names, offered while typing a group. */
  groupNames: readonly string[];
  onClose: () => void;
  /** Reloads the screen's list. */
  onReload: () => void;
  fallbackFocus?: () => HTMLElement | null;
}

const SLASH_WARNING = "Labels nest one level deep: a group, then a name. Leave slashes out.";

export function LabelDialog({
  mode,
  organizationId,
  groupNames,
  onClose,
  onReload,
  fallbackFocus,
}: LabelDialogProps) {
  const ids = useId();
  const headingId = `${ids}-heading`;
  const isGroup = mode.kind === "group";
  const [group, setGroup] = useState(
    mode.kind === "edit" ? (mode.label.group ?? "") : mode.kind === "new" ? mode.group : "",
  );
  const [name, setName] = useState(mode.kind === "edit" ? mode.label.tag : "");
  const [namesText, setNamesText] = useState("");
  const [description, setDescription] = useState(
    mode.kind === "edit" ? (mode.label.description ?? "") : "",
  );
  const [color, setColor] = useState<string | null>(mode.kind === "edit" ? mode.label.color : null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const groupInput = useRef<HTMLInputElement>(null);
  const nameInput = useRef<HTMLInputElement>(null);

  const names = isGroup ? parseGroupNames(namesText) : [];
  const full = fullLabelName(group, name);
  const nameBlank = name.trim() === "";
  const nameInvalid = !nameBlank && !isValidLabelName(full);
  const valid = isGroup
    ? group.trim() !== "" &&
      !group.includes("/") &&
      names.length > 0 &&
      names.every((n) => isValidLabelName(fullLabelName(group, n)))
    : !nameBlank && isValidLabelName(full);
  const showWarning = isGroup ? group.includes("/") || namesText.includes("/") : nameInvalid;

  const heading = isGroup ? "Make a group" : mode.kind === "new" ? "Make a label" : "Edit label";
  const primaryText = saving
    ? "Saving…"
    : isGroup
      ? names.length > 0
        ? `Make group with ${names.length}`
        : "Make group"
      : mode.kind === "new"
        ? "Make label"
        : "Save";

  const focusFirst =
    isGroup || (mode.kind === "new" && mode.group.trim() === "") ? groupInput : nameInput;

  async function saveOne() {
    setSaving(true);
    setError(null);
    try {
      const trimmed = description.trim();
      const fields = {
        name: normalizeLabelName(full),
        color,
        description: trimmed === "" ? null : trimmed,
      };
      const outcome =
        mode.kind === "edit"
          ? await updateLabel(organizationId, mode.label.id, fields)
          : await createLabel(organizationId, fields);
      if (succeeded(outcome)) {
        onClose();
        onReload();
      } else {
        setError(saveError(outcome, group));
      }
    } finally {
      setSaving(false);
    }
  }

  async function saveGroup() {
    setSaving(true);
    setError(null);
    try {
      const existed: string[] = [];
      let stopped = false;
      for (const each of names) {
        const outcome = await createLabel(organizationId, {
          name: normalizeLabelName(fullLabelName(group, each)),
          color,
          description: null,
        });
        if (outcome === 409) existed.push(each);
        else if (!succeeded(outcome)) {
          stopped = true;
          break;
        }
      }
      onReload();
      if (stopped) setError("Couldn't save every label. Check the connection and try again.");
      else if (existed.length > 0)
        setError(`Already existed, so left as they were: ${existed.join(", ")}.`);
      else onClose();
    } finally {
      setSaving(false);
    }
  }

  function save() {
    if (!valid || saving) return;
    void (isGroup ? saveGroup() : saveOne());
  }

  const previewNames = isGroup
    ? names.map((n) => normalizeLabelName(`${group.trim() || "Group"}/${n}`))
    : nameBlank
      ? []
      : [normalizeLabelName(full)];

  return (
    <Modal
      labelledBy={headingId}
      onClose={onClose}
      initialFocus={focusFirst}
      fallbackFocus={fallbackFocus}
    >
      <div className="flex items-start justify-between gap-4">
        <h2 id={headingId} className="text-xl text-ink">
          {heading}
        </h2>
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="-mt-1 -mr-2 rounded-full p-1.5 text-secondary-text hover:bg-muted focus-visible:outline-2 focus-visible:outline-primary"
        >
          <X aria-hidden className="size-4" />
        </button>
      </div>

      <div
        aria-label="Preview"
        role="group"
        className="mt-4 flex min-h-12 flex-wrap items-center gap-2 rounded-card border border-dashed border-line bg-paper/60 p-3"
      >
        {previewNames.length > 0 ? (
          previewNames.map((preview, index) => (
            <LabelChip
              key={`${index}-${preview}`}
              label={{ name: preview, color }}
              size={isGroup ? "sm" : "md"}
            />
          ))
        ) : (
          <span className="text-sm text-secondary-text">
            {isGroup ? "Your labels show up here" : "Your label shows up here"}
          </span>
        )}
      </div>

      <div className="mt-4 flex flex-col gap-4">
        <div className="flex flex-col gap-1.5">
          <label htmlFor={`${ids}-group`} className="text-sm font-medium text-ink">
            Group
            {isGroup ? null : <span className="font-normal text-secondary-text"> (optional)</span>}
          </label>
          <input
            ref={groupInput}
            id={`${ids}-group`}
            className={textField}
            value={group}
            list={`${ids}-groups`}
            autoComplete="off"
            placeholder={isGroup ? "Housing, Benefits, Type…" : "None"}
            onChange={(event) => setGroup(event.target.value)}
          />
          <datalist id={`${ids}-groups`}>
            {groupNames.map((g) => (
              <option key={g} value={g} />
            ))}
          </datalist>
        </div>

        {isGroup ? (
          <div className="flex flex-col gap-1.5">
            <label htmlFor={`${ids}-names`} className="text-sm font-medium text-ink">
              Labels in this group
              <span className="font-normal text-secondary-text"> (comma or one per line)</span>
            </label>
            <textarea
              id={`${ids}-names`}
              rows={3}
              className={cx(textField, "h-auto py-2")}
              value={namesText}
              placeholder="Eviction, Repairs, Subsidy"
              onChange={(event) => setNamesText(event.target.value)}
            />
          </div>
        ) : (
          <div className="flex flex-col gap-1.5">
            <label htmlFor={`${ids}-name`} className="text-sm font-medium text-ink">
              Name
            </label>
            <input
              ref={nameInput}
              id={`${ids}-name`}
              className={textField}
              value={name}
              autoComplete="off"
              aria-invalid={nameInvalid || undefined}
              aria-describedby={nameInvalid ? `${ids}-warning` : undefined}
              placeholder="Eviction, or just Urgent"
              onChange={(event) => setName(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  save();
                }
              }}
            />
          </div>
        )}

        <p className="text-sm text-secondary-text">
          {group.trim() !== ""
            ? `Labels in “${group.trim()}” are pick-one: a case or constituent gets at most one of them.`
            : "Without a group, a label mixes freely with any others."}
        </p>

        {isGroup ? null : (
          <div className="flex flex-col gap-1.5">
            <label htmlFor={`${ids}-description`} className="text-sm font-medium text-ink">
              Description
              <span className="font-normal text-secondary-text"> (optional)</span>
            </label>
            <textarea
              id={`${ids}-description`}
              rows={2}
              maxLength={500}
              className={cx(textField, "h-auto py-2")}
              value={description}
              placeholder="When should someone use this label?"
              onChange={(event) => setDescription(event.target.value)}
            />
          </div>
        )}

        <fieldset className="flex flex-col gap-2">
          <legend className="mb-2 text-sm font-medium text-ink">Colour</legend>
          <div className="flex flex-wrap items-center gap-2">
            {labelPalette.map((swatch) => {
              const chosen = color === swatch;
              return (
                <button
                  key={swatch}
                  type="button"
                  aria-label={`Colour ${swatch}`}
                  aria-pressed={chosen}
                  onClick={() => setColor(swatch)}
                  style={{ backgroundColor: swatch }}
                  className={cx(
                    "inline-flex size-7 items-center justify-center rounded-full text-white ring-offset-2 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary",
                    chosen && "ring-2 ring-ink/70",
                  )}
                >
                  {chosen ? <Check aria-hidden className="size-4" /> : null}
                </button>
              );
            })}
            <button
              type="button"
              aria-label="Plain kraft paper, no colour"
              title="No colour"
              aria-pressed={color === null}
              onClick={() => setColor(null)}
              style={{ backgroundColor: kraftPaper, borderColor: neutralLabelInk }}
              className={cx(
                "inline-flex size-7 items-center justify-center rounded-full border-[1.5px] border-dashed text-ink ring-offset-2 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary",
                color === null && "ring-2 ring-ink/70",
              )}
            >
              {color === null ? <Check aria-hidden className="size-4" /> : null}
            </button>
          </div>
        </fieldset>

        {showWarning ? (
          <p id={`${ids}-warning`} className="text-sm text-destructive">
            {SLASH_WARNING}
          </p>
        ) : null}

        <div role="alert" className="text-sm text-destructive empty:hidden">
          {error ?? ""}
        </div>

        <div className="flex justify-end gap-2">
          <button type="button" className={secondaryButton} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className={primaryButton}
            disabled={!valid || saving}
            onClick={save}
          >
            {primaryText}
          </button>
        </div>
      </div>
    </Modal>
  );
}
