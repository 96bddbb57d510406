// What the case endpoints share: the case named by the path, read or refused with a 404.
#pragma once

#include "http/context.hpp"
#include "store/records.hpp"

namespace ombrel {

// The case of the first path group, in the caller's office; 404 otherwise.
inline CaseRow require_case(Ctx& ctx) {
  auto c = find_case(ctx.db, ctx.org().id, ctx.segment(1));
  if (!c) fail(404, "No such case in this office.");
  return *c;
}

// The case record of a case of the caller's office; 404 otherwise.
inline json require_case_record(Ctx& ctx, const std::string& case_id) {
  auto record = load_case_record(ctx.db, ctx.org().id, case_id);
  if (!record) fail(404, "No such case in this office.");
  return *record;
}

}  // namespace ombrel
