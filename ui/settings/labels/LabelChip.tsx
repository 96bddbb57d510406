// The chip that shows one label: a dot in the label's ink, the group in a lighter weight, the
// tag, and an optional remove button.
import type { CSSProperties } from "react";
import { X } from "lucide-react";
import { cx } from "../../foundation/ui/cx";
import { kraftPaper, neutralLabelInk } from "./palette";

export interface ChipLabel {
  name: string;
  /** Present (even as null) means: show this group, or none. Absent: read it from the name. */
  group?: string | null;
  tag?: string;
  color?: string | null;
}

export interface ChipParts {
  group: string | null;
  tag: string;
}

/** The group and tag parts a chip shows for a label. */
export function chipParts(label: ChipLabel): ChipParts {
  const slash = label.name.indexOf("/");
  const split = slash > 0;
  let group: string | null;
  if ("group" in label && label.group !== undefined) group = label.group;
  else group = split ? label.name.slice(0, slash) : null;
  const tag =
    typeof label.tag === "string" ? label.tag : split ? label.name.slice(slash + 1) : label.name;
  return { group: group === "" ? null : group, tag };
}

export interface ChipColours {
  ink: string;
  background: string;
  text: string;
  outline: string;
}

/**
 * The colours of a chip, mixed by the browser from the label's colour (or kraft paper). The
 * text takes 55 % of the ink (not more), so that every palette colour reads at 4.5:1 or
 * better on its own background.
 */
export function chipColours(color: string | null | undefined): ChipColours {
  const ink = color || neutralLabelInk;
  return {
    ink,
    background: color ? `color-mix(in srgb, ${color} 16%, #FFFDF8)` : kraftPaper,
    text: `color-mix(in srgb, ${ink} 55%, #1C1917)`,
    outline: `color-mix(in srgb, ${ink} 45%, transparent)`,
  };
}

export interface LabelChipProps {
  label: ChipLabel;
  onRemove?: () => void;
  size?: "sm" | "md";
  className?: string;
}

export function LabelChip({ label, onRemove, size = "sm", className }: LabelChipProps) {
  const { group, tag } = chipParts(label);
  const colours = chipColours(label.color);
  const chipStyle: CSSProperties = {
    backgroundColor: colours.background,
    color: colours.text,
    outline: `1.5px dashed ${colours.outline}`,
    outlineOffset: "-3px",
  };
  const md = size === "md";
  return (
    <span
      data-label-chip={label.name}
      title={label.name}
      style={chipStyle}
      className={cx(
        "inline-flex max-w-full min-w-0 items-center gap-1.5 rounded-full leading-5",
        md ? "px-2.5 py-1 text-[13px]" : "px-2 py-0.5 text-[12px]",
        className,
      )}
    >
      <span
        aria-hidden
        style={{ backgroundColor: colours.ink }}
        className={cx("shrink-0 rounded-full", md ? "size-2.5" : "size-2")}
      />
      <span className="sr-only">{label.name}</span>
      <span aria-hidden className="min-w-0 truncate">
        {group !== null ? (
          <>
            <span className="font-normal">{group}</span>
            {" · "}
          </>
        ) : null}
        <span className="font-medium">{tag}</span>
      </span>
      {onRemove ? (
        <button
          type="button"
          onClick={onRemove}
          aria-label={`Remove label ${label.name}`}
          className="-mr-1 inline-flex size-4 shrink-0 items-center justify-center rounded-full hover:bg-black/10 focus-visible:outline-2 focus-visible:outline-primary"
        >
          <X aria-hidden className="size-3" />
        </button>
      ) : null}
    </span>
  );
}
