// The demo data's cases: their history, notes, calls and e-mails, outside contacts, labels,
// documents and appointments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "seed/seeder.hpp"
#include "store/accounts.hpp"
#include "store/records.hpp"
#include "store/writers.hpp"

namespace ombrel::demo {

namespace {

// Typographic dashes as "-" (the PDF's font covers ASCII only).
std::string pdf_dashes(const std::string& s) {
  std::string out = s;
  for (const char* dash : {"\u2013", "\u2014"}) {
    size_t pos = 0;
    while ((pos = out.find(dash, pos)) != std::string::npos) out.replace(pos, 3, "-");
  }
  return out;
}

// A one-page PDF showing a few lines of text.
std::string tiny_pdf(const std::vector<std::string>& lines) {
  // Text starts one inch from the left edge, near the top of a Letter page, in 12 point type; each
  // T* then moves down by the 16 point leading.
  std::string text = "BT /F1 12 Tf 72 720 Td 16 TL";
  for (const auto& raw : lines) {
    std::string l;
    for (char c : fold_accents(pdf_dashes(raw))) {
      // Parentheses and backslashes have a meaning inside a PDF string, so "File (a)" must be
      // written as "File \(a\)". Bytes that are still not ASCII after the folding are dropped.
      if (c == '(' || c == ')' || c == '\\') l += '\\';
      if (static_cast<unsigned char>(c) < 0x80) l += c;
    }
    text += " (" + l + ") Tj T*";
  }
  text += " ET";
  // The order is fixed: object numbers are the position plus one, and the references such as "4 0
  // R" for the page content and "5 0 R" for the font rely on it.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, because the cross-reference table must
    // point at the first byte of "N 0 obj".
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // The table has one entry more than there are objects, for the free entry with number 0 that the
  // format requires.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[24];
    // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter, a space and the newline. The buffer also has room for the terminator.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

// Fills one office: labels, contacts and people come first because each case picks from them, then
// the cases with their history, and last the templates and keywords. With rich set, cases get
// longer histories and more notes, and only then talks, documents and appointments.
void Seeder::make_office_data(const OfficeDef& def, int people_count, int case_count, bool rich) {
  const std::string org = office_ids_[def.key];
  const auto& staff = staff_[def.key];
  OfficeLabels labels = make_labels(org);
  auto contacts = make_contacts(org);
  std::vector<Person> people = make_people(def, org, people_count);

  // Labels on constituents: at most one of the group, any loose ones.
  for (const auto& p : people) {
    if (rng_.chance(0.15))
      attach_constituent_label(db_, p.id, rng_.pick(labels.people_group), iso_days_ago(100));
    if (rng_.chance(0.1))
      attach_constituent_label(db_, p.id, rng_.pick(labels.people_loose), iso_days_ago(90));
  }

  const std::vector<std::string> open_statuses = {"need_more_info",
                                                  "call",
                                                  "waiting_on_client",
                                                  "waiting_on_department",
                                                  "submit_to_department",
                                                  "send_update",
                                                  "review",
                                                  "hold",
                                                  "in_progress"};
  // Matched by position with open_statuses and adding up to 100, so each weight reads as a
  // percentage: waiting_on_department gets 22. A new status needs a weight in the same place.
  const std::vector<int> open_weights = {20, 10, 16, 22, 8, 8, 7, 5, 4};
  const std::vector<std::string> methods = {"email", "phone", "walk_in", "mail", "other", ""};
  const std::vector<int> method_weights = {38, 30, 11, 9, 6, 6};
  // Matched by position with kPriorities, so a change in that list's order or length must be
  // repeated here.
  const std::vector<int> priority_weights = {15, 55, 20, 10};

  for (int i = 0; i < case_count; ++i) {
    // Some constituents come back: the first third of people get most repeat files.
    const Person& p = rng_.chance(0.3) ? people[rng_.below(std::max<size_t>(1, people.size() / 3))]
                                       : people[rng_.below(people.size())];
    const Topic& topic = rng_.pick(topics());
    // The exponent shifts ages towards recent ones: a draw of 0.5 becomes about 0.42, or 153 days
    // instead of 182.
    double age = 365.0 * std::pow(rng_.unit(), 1.25);
    // The newest files are a few hours old.
    if (i % 97 == 0) age = rng_.unit() * 0.8;
    // Older files are more likely to be finished: 85% past 120 days, 55% past 30 days, and 20% for
    // newer ones.
    double closed_share = age > 120 ? 0.85 : (age > 30 ? 0.55 : 0.2);
    bool closed = rng_.chance(closed_share);
    std::string status;
    if (closed)
      status = rng_.chance(0.1) ? "resolved" : "closed";
    else
      status = open_statuses[weighted(rng_, open_weights)];
    std::string method = methods[weighted(rng_, method_weights)];
    std::string priority = kPriorities[weighted(rng_, priority_weights)];
    std::optional<std::string> assignee;
    std::string assignee_name;
    // About one case in five stays unassigned, as does every case of an office without staff.
    if (!staff.empty() && rng_.chance(0.8)) {
      const Staff& s = rng_.pick(staff);
      assignee = s.id;
      assignee_name = s.name;
    }
    const int64_t opened_ms = now_ - static_cast<int64_t>(age * static_cast<double>(kDay));
    const std::string opened = iso_from_ms(opened_ms);
    // For an open case this is its last change, at most half a day ago. A closed case replaces it
    // with its closing time below.
    int64_t end_ms = now_ - static_cast<int64_t>(rng_.unit() * 0.5 * kDay);
    std::optional<std::string> resolved;
    if (closed) {
      // Closing comes 2 to 75 days after opening but at least a minute before now: a file opened
      // 10 days ago that draws 40 days is capped at that minute.
      end_ms = std::min(now_ - 60000, opened_ms + rng_.range(2, 75) * kDay);
    }
    // Files opened minutes ago close (or last moved) half-way to now.
    if (end_ms <= opened_ms) end_ms = opened_ms + (now_ - opened_ms) / 2;
    // Set only after the correction above, so the closing time equals the case's updated_at.
    if (closed) resolved = iso_from_ms(end_ms);
    std::optional<std::string> due;
    // Counted from the opening, not from now, so an older open case can already be overdue.
    if (!closed && rng_.chance(0.3)) due = iso_from_ms(opened_ms + rng_.range(10, 60) * kDay);
    std::string title = rng_.pick(topic.titles);
    std::string summary = p.display + " contacted the office. " + rng_.pick(topic.details);
    if (rng_.chance(0.6)) summary += " " + rng_.pick(topic.details);
    if (!rich && rng_.chance(0.5)) summary = rng_.pick(topic.details);
    const std::string case_id = rng_.id("case");
    const std::string updated = iso_from_ms(end_ms);
    NewCase row;
    row.id = case_id;
    row.organization_id = org;
    row.constituent_id = p.id;
    row.title = title;
    row.summary = summary;
    row.category = topic.category;
    row.status = status;
    row.priority = priority;
    if (!method.empty()) row.contact_method = method;
    row.assigned_to_user_id = assignee;
    row.opened_at = opened;
    row.due_at = due;
    row.resolved_at = resolved;
    row.created_at = opened;
    row.updated_at = updated;
    // The case is stored before the events, notes and links below, which all carry its id.
    insert_case(db_, row);

    const std::string actor = assignee ? assignee_name : rng_.pick(staff).name;
    // Empty for an unassigned case: its history then shows a staff name without a user id.
    const std::optional<std::string> actor_id = assignee;
    // Status history: a path through the board to the current status.
    std::vector<std::string> path;
    // A rich office draws up to three steps in between; otherwise a closed case gets one and an
    // open case none.
    int hops = rich ? rng_.range(0, 3) : (closed ? 1 : 0);
    std::string prev = "need_more_info";
    for (int h = 0; h < hops; ++h) {
      std::string next = open_statuses[weighted(rng_, open_weights)];
      // A skipped step is not drawn again, so the path can be shorter than hops. Repeats would
      // give an event that changes nothing.
      if (next == "in_progress" || next == prev) continue;
      path.push_back(next);
      prev = next;
    }
    // The history always ends at the case's status.
    if (status != prev) path.push_back(status);
    // The second walk starts again from the first status, so each event's old status is the new
    // status of the event before it.
    prev = "need_more_info";
    for (size_t h = 0; h < path.size(); ++h) {
      // Events are spread evenly between opening and end: three steps fall at 1/4, 2/4 and 3/4 of
      // the span. Multiplying before dividing keeps the integer fraction from becoming zero.
      int64_t at_ms = opened_ms + (end_ms - opened_ms) * static_cast<int64_t>(h + 1) /
                                      static_cast<int64_t>(path.size() + 1);
      // The last step of a closed case is its closing, so it must carry the same time as
      // resolved_at.
      if (closed && h + 1 == path.size()) at_ms = end_ms;
      const std::string at = iso_from_ms(at_ms);
      insert_status_event(db_, {rng_.id("sev"), case_id, prev, path[h], actor_id, actor, at});
      // Each step is recorded twice, as a status event and as an audit entry, with the same
      // statuses, actor and time.
      insert_case_audit(db_,
                        {rng_.id("aud"), case_id, "status", prev, path[h], actor_id, actor, at});
      prev = path[h];
    }
    if (!method.empty() && rng_.chance(rich ? 0.08 : 0.01)) {
      // The earlier method is drawn freely; if it equals the current one there was no change and
      // nothing is recorded. Otherwise the change is dated a fifth of the way through the case.
      std::string old_method = rng_.pick(kContactMethods);
      if (old_method != method)
        insert_case_audit(
            db_, {rng_.id("aud"), case_id, "contact_method", old_method, method, actor_id, actor,
                  iso_from_ms(opened_ms + (end_ms - opened_ms) / 5)});
    }

    // Spreads n entries over the case's span: three entries in 8 days fall at 2, 4 and 6 days. The
    // extra minute per entry keeps them apart and in order even when the span is tiny.
    auto moment = [&](int k, int n) {
      return iso_from_ms(opened_ms + (end_ms - opened_ms) * (k + 1) / (n + 1) + 60000 * k);
    };
    int notes = rich ? rng_.range(0, 3) : (rng_.chance(0.3) ? 1 : 0);
    for (int k = 0; k < notes; ++k) {
      // Drawn in this order since the first demo data: the text, then the id.
      const std::string text = rng_.pick(kNoteTexts);
      insert_note(db_, {rng_.id("note"), case_id, text, true, actor_id, actor, moment(k, notes)});
    }

    // Outside contacts who handle this topic.
    std::vector<std::pair<std::string, std::string>> linked;
    // An agency without contacts is simply passed over, and find adds no empty entry for it.
    auto pool = contacts.find(topic.agency_key);
    if (pool != contacts.end() && rng_.chance(rich ? 0.4 : 0.15)) {
      const auto& c = rng_.pick(pool->second);
      linked.push_back(c);
      link_case_contact(db_, case_id, c.first, rng_.chance(0.5) ? "Case officer" : "Liaison",
                        opened);
    }
    int talks = rich ? rng_.range(0, 3) : 0;
    for (int k = 0; k < talks; ++k) {
      bool call = rng_.chance(0.55);
      std::optional<std::string> with_id;
      std::string with_name = p.display;
      // Once a contact is linked, about half of the talks are with that contact; the others are
      // with the constituent and carry no contact id.
      if (!linked.empty() && rng_.chance(0.5)) {
        with_id = linked[0].first;
        with_name = linked[0].second;
      }
      // Drawn in this order since the first demo data: the text, the direction, the id.
      const std::string body = call ? rng_.pick(kCallTexts) : rng_.pick(kEmailTexts);
      const std::string direction = rng_.chance(0.3) ? "in" : "out";
      insert_interaction(db_, {rng_.id("int"), case_id, call ? "phone_call" : "email", direction,
                               body, with_id, with_name, actor_id, actor, moment(k, talks)});
    }

    // Labels: the program of the topic, sometimes a follow-up and a loose one.
    if (rng_.chance(rich ? 0.45 : 0.2)) {
      // A topic whose agency has no program label leaves the case without one.
      auto it = labels.program.find(topic.agency_key);
      if (it != labels.program.end()) attach_case_label(db_, case_id, it->second, opened);
    }
    if (!closed && rng_.chance(0.12))
      attach_case_label(db_, case_id, rng_.pick(labels.follow_up), opened);
    if (rng_.chance(0.06)) attach_case_label(db_, case_id, rng_.pick(labels.loose), opened);

    if (rich && rng_.chance(0.15))
      make_documents(org, case_id, p, topic, opened_ms, end_ms, actor, actor_id);
    if (rich && rng_.chance(0.08)) {
      // Half of the appointments lie ahead, 1 to 40 days plus 9 to 16 hours from now; the others
      // are placed 1 to 20 days after the opening.
      int64_t at = rng_.chance(0.5) ? now_ + rng_.range(1, 40) * kDay + rng_.range(9, 16) * 3600000
                                    : opened_ms + rng_.range(1, 20) * kDay;
      // Subtracting the remainder rounds down to a half hour, so 10:47 becomes 10:30.
      insert_appointment(
          db_, {rng_.id("apt"), org, p.id, case_id, iso_from_ms(at - at % 1800000), actor_id, actor,
                "Meeting about the " + ascii_lower(topic.category) + " file", opened});
    }
  }
  make_templates(org, staff);
  make_keywords(org);
}

// Adds one or two small files to a case, each as bytes in the documents folder plus a row that
// describes it. The text is built from the person, the topic and the case reference.
void Seeder::make_documents(const std::string& org, const std::string& case_id, const Person& p,
                            const Topic& topic, int64_t opened_ms, int64_t end_ms,
                            const std::string& actor, const std::optional<std::string>& actor_id) {
  int count = rng_.range(1, 2);
  for (int k = 0; k < count; ++k) {
    const std::string filename = rng_.pick(kDocumentNames);
    std::string bytes, type;
    if (filename.ends_with(".pdf")) {
      // Cutting four characters removes ".pdf" for the heading. The text branch does the same, so
      // every name in kDocumentNames needs an extension of three letters.
      bytes = tiny_pdf({filename.substr(0, filename.size() - 4), "Constituent: " + p.display,
                        "File: " + topic.category, "Reference: " + case_reference(case_id)});
      type = "application/pdf";
    } else {
      bytes = filename.substr(0, filename.size() - 4) + "\n\nConstituent: " + p.display +
              "\nFile: " + topic.category + "\n\n" + rng_.pick(topic.details) + "\n";
      type = "text/plain; charset=utf-8";
    }
    const std::string id = rng_.id("doc");
    // The file is written before its row, and a failed write throws, so no row is added for a file
    // that could not be stored. The same id names the file and the row.
    if (!store_document_file(settings_.documents_dir(), id, bytes))
      throw std::runtime_error("cannot write the demo documents into " + settings_.documents_dir());
    // Dated a third of the way through the case, with a second document one minute after the
    // first.
    insert_document(
        db_, {id, org, case_id, p.id, filename, type, static_cast<int64_t>(bytes.size()), id,
              actor_id, actor, iso_from_ms(opened_ms + (end_ms - opened_ms) / 3 + k * 60000)});
  }
}

}  // namespace ombrel::demo
