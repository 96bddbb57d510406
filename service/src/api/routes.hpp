// The endpoint groups. Each lives in its own file and exposes one register function; the
// composition (service.cpp) calls them in order.
#pragma once

#include <memory>

#include "http/router.hpp"

namespace ombrel {

struct AuthGuards;

void register_auth_routes(Router& router, App& app,
                          std::shared_ptr<AuthGuards> guards);  // auth.cpp
void register_password_reset_routes(Router& router, App& app,
                                    std::shared_ptr<AuthGuards> guards);  // password_reset.cpp
void register_case_routes(Router& router, App& app);                      // cases.cpp
void register_case_change_routes(Router& router, App& app);               // case_changes.cpp
void register_search_routes(Router& router, App& app);                    // search.cpp
void register_document_routes(Router& router, App& app);                  // documents.cpp
void register_constituent_routes(Router& router, App& app);               // constituents.cpp
void register_contact_routes(Router& router, App& app);                   // contacts.cpp
void register_dashboard_routes(Router& router, App& app);                 // dashboard.cpp
void register_label_routes(Router& router, App& app);                     // labels.cpp
void register_template_routes(Router& router, App& app);                  // templates.cpp

}  // namespace ombrel
