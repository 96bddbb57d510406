// Which open dialogs keep the window's keys away from the page. Any element with a dialog role
// blocks them, except the two command surfaces (the palette and the shortcut sheet, which take
// their own keys) and the compose sheet of the case page, a non-modal dialog that stays in the
// page while hidden and under which the page's commands keep working.

/** Set on the palette and the shortcut sheet. */
export const COMMAND_SURFACE_ATTRIBUTE = "data-command-surface";
/** Set on the case page's compose sheet. */
export const COMPOSE_SHEET_ATTRIBUTE = "data-compose-sheet";

/** Spread onto a command surface's dialog element. */
export const commandSurfaceProps = { [COMMAND_SURFACE_ATTRIBUTE]: "true" } as const;
/** Spread onto the compose sheet's dialog element. */
export const composeSheetProps = { [COMPOSE_SHEET_ATTRIBUTE]: "true" } as const;

const DIALOGS = '[role="dialog"], [role="alertdialog"], dialog[open]';

/** True while the document holds a dialog that the window's keys must leave alone. */
export function isBlockingDialogOpen(root: ParentNode = document): boolean {
  for (const element of root.querySelectorAll(DIALOGS)) {
    if (element.hasAttribute(COMMAND_SURFACE_ATTRIBUTE)) continue;
    if (element.hasAttribute(COMPOSE_SHEET_ATTRIBUTE)) continue;
    return true;
  }
  return false;
}
