// The page frame: header bar with breadcrumbs and actions, and the page body.
import { Fragment, type ReactNode } from "react";
import { Link, useLocation } from "react-router";
import { markNavigationDirection, navigationDirection } from "../navigation/navigate";
import { cx } from "./cx";

export function Breadcrumbs({ items }: { items: ReactNode[] }) {
  return (
    <nav aria-label="Breadcrumb" className="min-w-0">
      <ol className="flex min-w-0 items-center gap-2 text-sm text-secondary-text">
        {items.map((item, index) => (
          <Fragment key={index}>
            {index > 0 ? (
              <li aria-hidden className="shrink-0 text-slate-300">
                /
              </li>
            ) : null}
            <li
              title={typeof item === "string" ? item : undefined}
              className={cx(
                "min-w-0 truncate",
                index === items.length - 1 && "font-medium text-ink",
              )}
            >
              {item}
            </li>
          </Fragment>
        ))}
      </ol>
    </nav>
  );
}

/** The office name as a link back to the workspace. */
export function OfficeCrumb({ name }: { name: string }) {
  const location = useLocation();
  return (
    <Link
      to="/dashboard"
      viewTransition
      title={name}
      onClick={() => markNavigationDirection(navigationDirection(location.pathname, "/dashboard"))}
      className="font-medium text-ink underline-offset-4 hover:underline"
    >
      {name}
    </Link>
  );
}

export interface PageHeaderProps {
  crumbs: ReactNode[];
  actions?: ReactNode;
}

/** A 4rem bar over the page: breadcrumbs on the left, actions pushed to the right. */
export function PageHeader({ crumbs, actions }: PageHeaderProps) {
  return (
    <header className="sticky top-0 z-20 flex h-16 shrink-0 items-center gap-4 border-b border-line bg-white/70 px-6 backdrop-blur-md">
      <div className="min-w-0 flex-1">
        <Breadcrumbs items={crumbs} />
      </div>
      {actions ? <div className="ml-auto flex shrink-0 items-center gap-2">{actions}</div> : null}
    </header>
  );
}

/** The column that holds a page's content. */
export function PageBody({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={cx("flex flex-col gap-4 p-6", className)}>{children}</div>;
}
