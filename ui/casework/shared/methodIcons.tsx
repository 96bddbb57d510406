import type { ComponentType } from "react";
import { Ellipsis, FileText, Footprints, Mail, Phone } from "lucide-react";
import type { ContactMethod } from "../records/contactMethods";

type Icon = ComponentType<{ className?: string; "aria-hidden"?: boolean }>;

/** The icon of each contact method, as the picker shows it. */
export const methodIcons: Record<ContactMethod, Icon> = {
  phone: Phone,
  email: Mail,
  mail: FileText,
  walk_in: Footprints,
  other: Ellipsis,
};
