import type { RouteObject } from "react-router";
import { RouteError } from "../../foundation/ui/RouteError";
import { ContactDetailPage } from "./ContactDetailPage";
import { contactDetailLoader, contactsLoader } from "./contacts";
import { ContactsScreen } from "./ContactsScreen";

/** The contacts screen and its detail page, children of the workspace frame. */
export const contactsRoute: RouteObject = {
  path: "contacts",
  loader: contactsLoader,
  element: <ContactsScreen />,
  errorElement: <RouteError label="contacts" />,
  children: [
    {
      path: ":contactId",
      loader: contactDetailLoader,
      element: <ContactDetailPage />,
      errorElement: <RouteError label="this contact" />,
    },
  ],
};
