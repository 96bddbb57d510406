// Style rules the engine tries on every element of the page: a selector whose last compound
// names no element, class, id or attribute, and asks where the element stands among its
// siblings (":not(:last-child)", ":first-child", ":nth-child(...)", ":empty", ...). Matching such
// a rule marks every parent as styled by its children's positions, so that anything added at
// the end of any container restyles the element that was last there with everything inside it:
// the whole board of cards when the peek opens beside it (15 ms instead of 4). The stock
// divide-* and space-* utilities are such rules; the build refuses them.

const STRUCTURAL =
  /:(?:first-child|last-child|only-child|first-of-type|last-of-type|only-of-type|nth-child|nth-last-child|nth-of-type|nth-last-of-type|empty)\b/;

/** Splits `text` at `separator` characters outside parentheses, brackets and strings. */
function splitTopLevel(text: string, isSeparator: (char: string) => boolean): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quote: string | null = null;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const char = text[i]!;
    if (char === "\\") {
      i++;
    } else if (quote) {
      if (char === quote) quote = null;
    } else if (char === '"' || char === "'") {
      quote = char;
    } else if (char === "(" || char === "[") {
      depth++;
    } else if (char === ")" || char === "]") {
      depth--;
    } else if (depth === 0 && isSeparator(char)) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

/** The compound a selector ends with (after its last combinator). */
function lastCompound(selector: string): string {
  const parts = splitTopLevel(selector.trim(), (char) => /[\s>+~]/.test(char));
  return parts.filter((part) => part.length > 0).at(-1) ?? "";
}

/** Whether the compound narrows the elements it is tried on by name, class, id or attribute. */
function isKeyed(compound: string): boolean {
  // Escaped characters (Tailwind's class names) are never the start of a pseudo-class.
  const plain = compound.replace(/\\./g, "x");
  if (/^[a-zA-Z_-]/.test(plain)) return true;
  // The top level's own simple selectors: a class, an id or an attribute.
  let depth = 0;
  for (let i = 0; i < plain.length; i++) {
    const char = plain[i]!;
    if (char === "(") depth++;
    else if (char === ")") depth--;
    else if (depth === 0 && (char === "." || char === "#" || char === "[")) return true;
  }
  // :is(...) and :where(...) narrow as much as the least narrow selector in them.
  for (const match of plain.matchAll(/:(?:is|where)\(/g)) {
    const open = match.index + match[0].length;
    let end = open;
    for (let level = 1; end < plain.length && level > 0; end++) {
      if (plain[end] === "(") level++;
      else if (plain[end] === ")") level--;
    }
    const inner = plain.slice(open, end - 1);
    if (splitTopLevel(inner, (char) => char === ",").every((s) => isKeyed(lastCompound(s)))) {
      return true;
    }
  }
  return false;
}

/** The selectors of `css` that are tried on every element and ask for sibling positions. */
export function rulesTriedOnEveryElement(css: string): string[] {
  const found: string[] = [];
  for (const match of css.replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/([^{};]+)\{/g)) {
    const prelude = match[1]!.trim();
    if (prelude.startsWith("@")) continue;
    for (const selector of splitTopLevel(prelude, (char) => char === ",")) {
      const compound = lastCompound(selector);
      if (STRUCTURAL.test(compound) && !isKeyed(compound)) found.push(selector.trim());
    }
  }
  return found;
}
