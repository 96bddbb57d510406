import { EmptyState, PageBody, PageHeader, usePageTitle } from "../../foundation/ui";
import { activeOfficeName, useWorkspace } from "../../foundation/workspace/context";

/**
 * The office-wide appointments page. It holds no data of its own: booked visits live on
 * each constituent's record, and the page says so.
 */
export function AppointmentsPage() {
  const workspace = useWorkspace();
  const officeName = activeOfficeName(workspace);

  usePageTitle("Appointments — Ombrel");

  return (
    <>
      <PageHeader crumbs={[officeName, "Appointments"]} />
      <PageBody>
        <EmptyState
          title="No appointments yet"
          detail="Office appointments will show up here. A constituent's own appointments stay on their record."
        />
      </PageBody>
    </>
  );
}
