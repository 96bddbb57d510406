// Case documents: upload (multipart, one part "file") and download.
#include <filesystem>
#include <fstream>

#include "api/routes.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "http/multipart.hpp"
#include "store/records.hpp"
#include "store/writers.hpp"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// The file name as the client meant it: the multipart writer puts a backslash before a
// backslash, a double quote, a carriage return and a line feed.
std::string unescape_filename(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash before any other character, or at the very end, is kept: a\"b becomes a"b, while
    // C:\temp stays as it is.
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      char next = raw[i + 1];
      if (next == '\\' || next == '"' || next == '\r' || next == '\n') {
        out += next;
        ++i;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

// A stored file name: valid UTF-8, no control characters or path separators, at most 255
// characters; "untitled" when nothing is left.
std::string clean_filename(const std::string& raw) {
  std::string name;
  // Text that is not valid UTF-8 is dropped whole and ends up as "untitled".
  std::string in = valid_utf8(raw) ? raw : std::string();
  // Going byte by byte is sound for UTF-8: every byte of a multi-byte character is 0x80 or above,
  // so none is taken for a control character or separator.
  for (char ch : in) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) continue;
    if (ch == '/' || ch == '\\') {
      name += '_';
      continue;
    }
    name += ch;
  }
  name = trim(name);
  // Cuts at the start of a code point, so a multi-byte character is never split.
  if (code_points(name) > 255) name = name.substr(0, byte_offset_of_code_point(name, 255));
  if (name.empty() || name == "." || name == "..") name = "untitled";
  return name;
}

// A media type safe to echo in a header: "type/subtype" of token characters, optional
// parameters of visible ASCII. Anything else is stored as application/octet-stream.
std::string clean_media_type(const std::string& raw) {
  std::string t = trim(raw);
  if (t.empty() || t.size() > 200) return "application/octet-stream";
  size_t slash = t.find('/');
  if (slash == std::string::npos || slash == 0) return "application/octet-stream";
  auto token = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
  };
  size_t end = t.find(';');
  // Without parameters `end` is npos and the essence is the whole text.
  std::string essence = t.substr(0, end);
  for (size_t i = 0; i < essence.size(); ++i)
    if (i != slash && !token(essence[i])) return "application/octet-stream";
  for (char c : t)
    if (c < 0x20 || c > 0x7e) return "application/octet-stream";
  return t;
}

void upload(Ctx& ctx) {
  if (!ctx.app.settings.document_storage) fail(503, "File storage isn't set up on this server.");
  auto c = find_case(ctx.db, ctx.org().id, ctx.segment(1));
  if (!c) fail(404, "No such case in this office.");
  const auto boundary = multipart_boundary(ctx.req.get_header_value(kUploadTypeHeader));
  if (!boundary) fail(415, "Send the file as multipart/form-data with a part named \"file\".");
  const auto parts = parse_multipart(ctx.req.body, *boundary);
  if (!parts) fail(400, "The upload is not a well-formed multipart/form-data body.");
  // Points into `parts`, which must outlive it. The first part named "file" is taken and later
  // ones are ignored.
  const FormPart* file = nullptr;
  for (const FormPart& p : *parts)
    if (p.name == "file") {
      file = &p;
      break;
    }
  if (!file) fail(400, "The upload needs a part named \"file\".");
  const FormPart& part = *file;
  // Measures the file's own bytes, not the request with its multipart framing.
  if (static_cast<int64_t>(part.data.size()) > ctx.app.settings.max_upload_bytes)
    fail(413, "The file is larger than this service accepts.");

  // Unescaping has to come first: clean_filename turns backslashes into underscores, so an escaped
  // quote would otherwise gain one.
  const std::string filename = clean_filename(unescape_filename(part.filename.value_or("")));
  const std::string media_type = clean_media_type(part.content_type);
  const std::string id = new_id("doc");
  const std::string at = now_iso();
  const std::string dir = ctx.app.settings.documents_dir();
  // The file is written before its row, so a committed row has had its file stored first; a failed
  // write ends the request with no row made.
  if (!store_document_file(dir, id, part.data))
    fail(503, "The file could not be stored. Try again.");
  try {
    Transaction tx(ctx.db);
    // The new id serves both as document id and as storage key, so the client's file name never
    // becomes part of a path.
    insert_document(ctx.db, {id, ctx.org().id, c->id, c->constituent_id, filename, media_type,
                             static_cast<int64_t>(part.data.size()), id, ctx.user().user_id,
                             ctx.user().name, at});
    ctx.db.exec("UPDATE cases SET updated_at = ? WHERE id = ?", at, c->id);
    tx.commit();
  } catch (...) {
    std::error_code ec;
    // Removes the file that no row will refer to. The error_code form doesn't throw when removal
    // fails, so the original exception is the one passed on.
    fs::remove(fs::path(dir) / id, ec);
    throw;
  }
  auto s = ctx.db.query(
      "SELECT id, filename, content_type, size_bytes, uploaded_by_name, uploaded_at, case_id "
      "FROM documents WHERE id = ?",
      id);
  s.step();
  ctx.send(201, document_json(s));
}

// A file name for the Content-Disposition header: visible ASCII only, quotes and
// backslashes replaced.
std::string ascii_filename(const std::string& name) {
  std::string out;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    // A character outside ASCII becomes a single underscore: its lead byte adds one and its
    // continuation bytes (10xxxxxx) add nothing, so "é.pdf" turns into "_.pdf".
    if (c < 0x20 || c > 0x7e || ch == '"' || ch == '\\')
      out += c >= 0x80 && (c & 0xC0) == 0x80 ? "" : "_";
    else
      out += ch;
  }
  return out.empty() ? "download" : out;
}

void download(Ctx& ctx) {
  auto s = ctx.db.query(
      "SELECT filename, content_type, storage_key, size_bytes FROM documents "
      "WHERE id = ? AND organization_id = ?",
      ctx.segment(1), ctx.org().id);
  if (!s.step()) fail(404, "No such document in this office.");
  const std::string filename = s.text(0), media_type = s.text(1), key = s.text(2);
  // The path is built from the stored key, not from the id in the request.
  const fs::path path = fs::path(ctx.app.settings.documents_dir()) / key;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(404, "The file of this document is missing from storage.");
  // Reads the whole file into memory. The extra parentheses keep the line from being parsed as a
  // function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ctx.res.set_header("Content-Disposition",
                     "attachment; filename=\"" + ascii_filename(filename) + "\"");
  // Tells browsers to keep to the declared media type, which came from the uploader, instead of
  // guessing one from the content.
  ctx.res.set_header("X-Content-Type-Options", "nosniff");
  // If a browser does render the file, it gets no scripts and loads no other resources.
  ctx.res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  ctx.res.set_header("Cache-Control", "private, no-store");
  ctx.send_text(200, std::move(bytes), media_type);
}

}  // namespace

void register_document_routes(Router& r, App&) {
  // The captured part is the case id here and the document id in the route below; both handlers
  // read it as segment(1).
  r.post("/api/crm/cases/([^/]+)/documents", Access::kOffice, upload);
  r.get("/api/crm/documents/([^/]+)/download", Access::kOffice, download);
}

}  // namespace ombrel
