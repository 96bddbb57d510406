export {
  ErrorState,
  EmptyState,
  NotFoundState,
  EmptyIllustration,
  Skeleton,
  ListLoading,
  PageLoading,
} from "./states";
export type { ErrorStateProps, EmptyStateProps, NotFoundStateProps } from "./states";
export { RouteError } from "./RouteError";
export { PageHeader, Breadcrumbs, OfficeCrumb, PageBody } from "./frame";
export { PaperBackdrop } from "./PaperBackdrop";
export { textField, primaryButton, secondaryButton } from "./controls";
export {
  isApplePlatform,
  modifierLabel,
  platformLabel,
  hasModifier,
  isTypingTarget,
} from "./keyboard";
export { Kbd } from "./Kbd";
export { cx } from "./cx";
export { overlayLayer } from "./overlayLayer";
export { afterNextFrame } from "./afterFrame";
export { usePageTitle, PRODUCT_TITLE } from "./pageTitle";
