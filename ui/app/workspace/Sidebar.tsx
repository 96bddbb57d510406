import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ComponentType,
  type RefObject,
} from "react";
import { useLocation } from "react-router";
import {
  Briefcase,
  Calendar,
  ChartColumn,
  ChevronsUpDown,
  Contact,
  Inbox,
  Keyboard,
  LogOut,
  MessageSquareText,
  Search,
  Tags,
  Users,
} from "lucide-react";
import { caseBrowserStore } from "../../casework/records/caseBrowserStore";
import { inboxClient, type InboxScope, type ViewCounts } from "../../casework/records/inboxClient";
import { paneLoader } from "../../foundation/data/loaders";
import { directedNavigate } from "../../foundation/navigation/navigate";
import { requestShortcuts } from "../../foundation/stores/events";
import { Kbd } from "../../foundation/ui/Kbd";
import { cx } from "../../foundation/ui/cx";
import { modifierLabel } from "../../foundation/ui/keyboard";
import { EmptyState, ErrorState, Skeleton } from "../../foundation/ui/states";
import type {
  Organization,
  WorkspaceSummary,
  WorkspaceUser,
} from "../../foundation/workspace/context";
import {
  isCurrentItem,
  navGroups,
  navItemMatches,
  navItems,
  type NavIcon,
  type NavItem,
} from "./navigation";

type IconComponent = ComponentType<{ className?: string; "aria-hidden"?: boolean }>;

const navIcons: Record<NavIcon, IconComponent> = {
  inbox: Inbox,
  chart: ChartColumn,
  briefcase: Briefcase,
  people: Users,
  contact: Contact,
  templates: MessageSquareText,
  calendar: Calendar,
  tags: Tags,
};

/** The first letters of the first two words of the name, or the product's initial. */
export function userInitials(name: string): string {
  const letters = name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "")
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? "")
    .join("")
    .toUpperCase();
  return letters || "O";
}

/** The first two characters of an office name, upper-cased, for its badge. */
export function officeBadge(name: string): string {
  return Array.from(name.trim()).slice(0, 2).join("").toUpperCase();
}

/** The office role as the service names it, capitalised ("admin" reads "Admin"). */
export function roleLabel(role: string | null): string {
  if (!role) return "";
  return role.charAt(0).toUpperCase() + role.slice(1);
}

/**
 * Menu behaviour: the first item takes focus on opening, the arrow keys move between items,
 * and a press outside or Escape closes it (Escape hands focus back to the menu button).
 */
function useMenu(ref: RefObject<HTMLElement | null>, open: boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const items = () =>
      Array.from(ref.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    items()[0]?.focus();
    const onPointer = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        close();
        ref.current?.querySelector<HTMLElement>('[aria-haspopup="menu"]')?.focus();
        return;
      }
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      const list = items();
      if (list.length === 0) return;
      event.preventDefault();
      const index = list.indexOf(document.activeElement as HTMLElement);
      const step = event.key === "ArrowDown" ? 1 : -1;
      list[(index + step + list.length) % list.length]?.focus();
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [ref, open, close]);
}

function OfficeBadge({ name, large = false }: { name: string; large?: boolean }) {
  return (
    <span
      aria-hidden
      className={cx(
        "inline-flex shrink-0 -rotate-3 items-center justify-center rounded-md bg-linear-to-br from-primary to-[#F07A5A] font-semibold text-white shadow-sm",
        large ? "size-8 text-xs" : "size-6 text-[10px]",
      )}
    >
      {officeBadge(name)}
    </span>
  );
}

function OfficeSwitcher({
  organizations,
  activeOrgId,
  onSwitch,
}: {
  organizations: Organization[];
  activeOrgId: string | null;
  onSwitch: (id: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useMenu(ref, open, close);
  const current = organizations.find((org) => org.id === activeOrgId) ?? organizations[0];
  if (!current) return null;
  const modifier = modifierLabel();
  return (
    <div ref={ref} className="relative">
      <button
        ref={trigger}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        className="flex w-full items-center gap-2.5 rounded-card px-2 py-2 text-left transition-colors hover:bg-accent/70 short:py-1"
      >
        <OfficeBadge name={current.name} large />
        <span className="min-w-0 flex-1">
          <span title={current.name} className="block truncate text-sm font-semibold text-ink">
            {current.name}
          </span>
          <span className="block truncate text-xs text-muted-foreground">
            {roleLabel(current.role)}
          </span>
        </span>
        <ChevronsUpDown aria-hidden className="size-4 shrink-0 text-muted-foreground" />
      </button>
      {open ? (
        <div
          role="menu"
          aria-label="Tenants"
          className="animate-pop-in-fast absolute top-full right-0 left-0 z-40 mt-1 rounded-card border border-line bg-popover p-1 shadow-lg"
        >
          <p className="px-2 pt-1.5 pb-1 text-xs font-medium text-muted-foreground">Tenants</p>
          {organizations.map((org, index) => (
            <button
              key={org.id}
              type="button"
              role="menuitem"
              onClick={() => {
                // The row goes with the menu: the focus stays on the switcher through the switch.
                trigger.current?.focus();
                setOpen(false);
                onSwitch(org.id);
              }}
              className={cx(
                "flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm hover:bg-accent hover:text-accent-foreground",
                org.id === current.id && "font-medium",
              )}
            >
              <OfficeBadge name={org.name} />
              <span title={org.name} className="min-w-0 flex-1 truncate">
                {org.name}
              </span>
              <span className="flex shrink-0 items-center gap-0.5" aria-hidden>
                <Kbd>{modifier}</Kbd>
                <Kbd>{index + 1}</Kbd>
              </span>
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

function NavButton({
  item,
  current,
  counts,
  modifier,
}: {
  item: NavItem;
  current: boolean;
  counts: { loading: boolean; values: ViewCounts | null };
  modifier: string;
}) {
  const Icon = navIcons[item.icon];
  const count = item.view && counts.values ? counts.values[item.view] : null;
  return (
    <button
      type="button"
      data-nav-item={item.id}
      aria-current={current ? "page" : undefined}
      onClick={() => {
        if (item.view) caseBrowserStore.update({ view: item.view });
        void directedNavigate(item.to);
      }}
      className={cx(
        "relative flex h-8 w-full items-center gap-2.5 rounded-lg px-2.5 text-left text-sm transition-colors focus-visible:-outline-offset-2 short:h-7",
        current
          ? "bg-accent font-medium text-accent-foreground before:absolute before:top-1.5 before:bottom-1.5 before:-left-1 before:w-[3px] before:rounded-full before:bg-primary"
          : "text-ink/80 hover:bg-accent/60 hover:text-ink",
      )}
    >
      <Icon
        aria-hidden
        className={cx("size-4 shrink-0", current ? "text-primary" : "text-muted-foreground")}
      />
      <span className="min-w-0 flex-1 truncate">{item.label}</span>
      {item.badge === "new" ? (
        <span className="rounded-full bg-[#FFF3D1] px-1.5 text-[10px] font-semibold text-[#8A5A00] uppercase">
          New
        </span>
      ) : null}
      {item.view ? (
        counts.loading ? (
          <Skeleton className="h-3.5 w-5" />
        ) : typeof count === "number" ? (
          <span className="text-xs text-muted-foreground tabular-nums" data-count>
            {count}
          </span>
        ) : null
      ) : null}
      {item.shortcut ? (
        <span className="flex shrink-0 items-center gap-0.5" aria-hidden>
          <Kbd className="h-4 min-w-4 px-1 text-[10px]">{modifier}</Kbd>
          <Kbd className="h-4 min-w-4 px-1 text-[10px]">{item.shortcut}</Kbd>
        </span>
      ) : null}
    </button>
  );
}

const tiles: ReadonlyArray<{ key: keyof WorkspaceSummary; label: string; tint: string }> = [
  { key: "openCaseCount", label: "Open files", tint: "bg-[#F3ECFC]" },
  { key: "waitingCaseCount", label: "Waiting", tint: "bg-[#FFF3D1]" },
  { key: "urgentCaseCount", label: "Urgent", tint: "bg-[#FDE6DE]" },
  { key: "resolvedThisMonthCount", label: "Done this month", tint: "bg-[#E6F3E7]" },
];

function QueueSnapshot({
  summary,
  summaryFailed,
  onRetry,
}: {
  summary: WorkspaceSummary | null;
  summaryFailed: boolean;
  onRetry: () => void;
}) {
  return (
    <section aria-label="Queue snapshot" className="flex flex-col gap-2 short:gap-1">
      <p className="px-2.5 font-hand text-lg leading-none text-sidebar-caption">Queue snapshot</p>
      {summaryFailed ? (
        <ErrorState title="Couldn't load the queue" onRetry={onRetry} className="py-4" />
      ) : summary ? (
        <div className="flex flex-col gap-1.5 short:gap-1">
          {tiles.map((tile) => {
            const value = summary[tile.key];
            return (
              <div
                key={tile.key}
                className={cx(
                  "flex items-baseline justify-between rounded-card px-3 py-2 short:py-1",
                  tile.tint,
                )}
              >
                <span className="text-xs font-medium text-secondary-text">{tile.label}</span>
                <span className="font-serif text-2xl leading-none text-ink tabular-nums short:text-lg">
                  {typeof value === "number" ? value : "—"}
                </span>
              </div>
            );
          })}
        </div>
      ) : (
        <EmptyState
          compact
          title="No queue snapshot"
          detail="Choose an office to see open files."
        />
      )}
    </section>
  );
}

function UserBlock({ user, onSignOut }: { user: WorkspaceUser; onSignOut: () => void }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useMenu(ref, open, close);
  return (
    <div ref={ref} className="relative">
      {open ? (
        <div
          role="menu"
          aria-label="Account"
          className="animate-pop-in-fast absolute right-0 bottom-full left-0 z-40 mb-1 rounded-card border border-line bg-popover p-1 shadow-lg"
        >
          <div className="px-2 py-1.5">
            <p className="truncate text-sm font-medium text-ink">{user.name}</p>
            <p className="truncate text-xs text-muted-foreground">{user.email}</p>
          </div>
          <div role="separator" className="my-1 h-px bg-line" />
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              // The sheet gives the focus back to where it was: the menu's button, as the
              // item goes with the menu.
              ref.current?.querySelector<HTMLElement>('[aria-haspopup="menu"]')?.focus();
              requestShortcuts();
            }}
            className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm hover:bg-accent hover:text-accent-foreground"
          >
            <Keyboard aria-hidden className="size-4 text-muted-foreground" />
            <span className="flex-1">Keyboard shortcuts</span>
            <Kbd>?</Kbd>
          </button>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              onSignOut();
            }}
            className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm hover:bg-accent hover:text-accent-foreground"
          >
            <LogOut aria-hidden className="size-4 text-muted-foreground" />
            <span className="flex-1">Log out</span>
          </button>
        </div>
      ) : null}
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        className="flex w-full items-center gap-2.5 rounded-card px-2 py-2 text-left transition-colors hover:bg-accent/70 short:py-1"
      >
        <span
          aria-hidden
          className="inline-flex size-8 shrink-0 items-center justify-center rounded-full bg-accent text-xs font-semibold text-accent-foreground"
        >
          {userInitials(user.name)}
        </span>
        <span className="min-w-0 flex-1">
          <span title={user.name} className="block truncate text-sm font-medium text-ink">
            {user.name}
          </span>
          <span title={user.email} className="block truncate text-xs text-muted-foreground">
            {user.email}
          </span>
        </span>
        <ChevronsUpDown aria-hidden className="size-4 shrink-0 text-muted-foreground" />
      </button>
    </div>
  );
}

export interface SidebarProps {
  user: WorkspaceUser;
  organizations: Organization[];
  activeOrgId: string | null;
  summary: WorkspaceSummary | null;
  summaryFailed: boolean;
  onSwitchOrg: (organizationId: string) => void;
  onRetrySummary: () => void;
  onSignOut: () => void;
}

/** The workspace's left column: office switcher, navigation with counts, snapshot, user menu. */
export function Sidebar({
  user,
  organizations,
  activeOrgId,
  summary,
  summaryFailed,
  onSwitchOrg,
  onRetrySummary,
  onSignOut,
}: SidebarProps) {
  const location = useLocation();
  const [search, setSearch] = useState("");
  const modifier = modifierLabel();

  const { state: countsState, retry: retryCounts } = paneLoader<ViewCounts | null>(async () => {
    if (activeOrgId === null) return null;
    const scope: InboxScope = {
      organizationId: activeOrgId,
      user: { id: user.id, name: user.name },
    };
    return (await inboxClient.loadViewCounts(scope)).counts;
  }, [activeOrgId, user.id, user.name]);

  const counts = {
    loading: countsState.status === "loading",
    values: countsState.status === "ready" ? countsState.data : null,
  };
  const matching = navItems.filter((item) => navItemMatches(item, search));
  // Any text hides the snapshot, spaces too, even though spaces alone match every page.
  const searching = search !== "";

  return (
    <aside className="vt-sidebar sticky top-0 flex h-screen w-64 shrink-0 flex-col gap-3 border-r border-sidebar-border bg-sidebar px-3 py-3 short:gap-2 short:py-2">
      {organizations.length > 0 ? (
        <OfficeSwitcher
          organizations={organizations}
          activeOrgId={activeOrgId}
          onSwitch={onSwitchOrg}
        />
      ) : null}

      <label className="relative block">
        <Search
          aria-hidden
          className="pointer-events-none absolute top-1/2 left-2.5 size-3.5 -translate-y-1/2 text-muted-foreground"
        />
        <input
          type="search"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          placeholder="Search navigation"
          aria-label="Search navigation"
          className="h-8 w-full rounded-lg border border-input bg-white short:h-7 pr-2 pl-8 text-sm text-ink placeholder:text-muted-foreground/70 focus-visible:border-primary"
        />
      </label>

      <div className="-mx-3 flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-3 pb-2 short:gap-2.5 short:pb-1">
        <nav aria-label="Office" className="flex flex-col gap-3 short:gap-1">
          {countsState.status === "error" ? (
            <ErrorState title="Couldn't load views" onRetry={retryCounts} className="py-3" />
          ) : null}
          {matching.length === 0 ? (
            <EmptyState
              compact
              title="No matching pages"
              detail="Try a case queue, a record, or a workspace page."
            />
          ) : (
            navGroups.map((group) => {
              const items = matching.filter((item) => item.group === group.id);
              if (items.length === 0) return null;
              return (
                <div key={group.id} className="flex flex-col gap-0.5 short:gap-0">
                  {group.caption ? (
                    <p className="px-2.5 pb-0.5 font-hand text-lg leading-none text-sidebar-caption">
                      {group.caption}
                    </p>
                  ) : null}
                  {items.map((item) => (
                    <NavButton
                      key={item.id}
                      item={item}
                      current={isCurrentItem(item, location.pathname, location.search)}
                      counts={counts}
                      modifier={modifier}
                    />
                  ))}
                </div>
              );
            })
          )}
        </nav>

        {searching ? null : (
          <QueueSnapshot summary={summary} summaryFailed={summaryFailed} onRetry={onRetrySummary} />
        )}
      </div>

      <div className="border-t border-sidebar-border pt-2 short:pt-1">
        <UserBlock user={user} onSignOut={onSignOut} />
      </div>
    </aside>
  );
}
