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

/** The share of the ink in a chip's text, when that still reads well on the chip. */
const TEXT_SHARE = 72;
/** The least contrast of a chip's text on its background (small text). */
const MIN_CONTRAST = 4.5;
const TEXT_BASE = "#1C1917";
const TINT_BASE = "#FFFDF8";
const TINT_SHARE = 16;

const channels = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

/** color-mix(in srgb, a share%, b), channel by channel (0 to 255). */
const mixChannels = (a: number[], share: number, b: number[]) =>
  a.map((v, i) => v * share + (b[i] ?? 0) * (1 - share));

const luminance = (rgb: number[]) => {
  const [r = 0, g = 0, b = 0] = rgb.map((v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};

const contrast = (a: number[], b: number[]) => {
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
};

// The engine may round mixed channels to whole values: a share passes only when the text
// reads well both ways.
const readsWell = (text: number[], background: number[]) =>
  contrast(text, background) >= MIN_CONTRAST &&
  contrast(text.map(Math.round), background.map(Math.round)) >= MIN_CONTRAST;

const textShares = new Map<string, number>();

/**
 * The share of the ink in a chip's text: 72 % when that reads at 4.5:1 or better on the
 * chip's background, else the largest whole share below it that does (the text then leans
 * further to the dark base). Worked out once per colour.
 */
export function chipTextShare(color: string | null | undefined): number {
  const key = color || "";
  const known = textShares.get(key);
  if (known !== undefined) return known;
  const ink = channels(color || neutralLabelInk);
  const background = color
    ? mixChannels(ink, TINT_SHARE / 100, channels(TINT_BASE))
    : channels(kraftPaper);
  const base = channels(TEXT_BASE);
  let share = TEXT_SHARE;
  while (share > 0 && !readsWell(mixChannels(ink, share / 100, base), background)) share -= 1;
  textShares.set(key, share);
  return share;
}

const colourCache = new Map<string, ChipColours>();

/**
 * The colours of a chip, mixed by the browser from the label's colour (or kraft paper): the
 * tint of the background, the text (see chipTextShare), the dashed outline and the dot.
 */
export function chipColours(color: string | null | undefined): ChipColours {
  const key = color || "";
  const known = colourCache.get(key);
  if (known) return known;
  const ink = color || neutralLabelInk;
  const colours: ChipColours = {
    ink,
    background: color ? `color-mix(in srgb, ${color} ${TINT_SHARE}%, ${TINT_BASE})` : kraftPaper,
    text: `color-mix(in srgb, ${ink} ${chipTextShare(color)}%, ${TEXT_BASE})`,
    outline: `color-mix(in srgb, ${ink} 45%, transparent)`,
  };
  colourCache.set(key, colours);
  return colours;
}

const styleCache = new Map<string, { chip: CSSProperties; dot: CSSProperties }>();

/** The style objects of a chip and its dot, one pair per colour. */
function chipStyles(color: string | null | undefined) {
  const key = color || "";
  let styles = styleCache.get(key);
  if (!styles) {
    const colours = chipColours(color);
    styles = {
      chip: {
        backgroundColor: colours.background,
        color: colours.text,
        outline: `1.5px dashed ${colours.outline}`,
        outlineOffset: "-3px",
      },
      dot: { backgroundColor: colours.ink },
    };
    styleCache.set(key, styles);
  }
  return styles;
}

export interface LabelChipProps {
  label: ChipLabel;
  onRemove?: () => void;
  size?: "sm" | "md";
  className?: string;
}

export function LabelChip({ label, onRemove, size = "sm", className }: LabelChipProps) {
  const { group, tag } = chipParts(label);
  const { chip: chipStyle, dot: dotStyle } = chipStyles(label.color);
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
        style={dotStyle}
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
