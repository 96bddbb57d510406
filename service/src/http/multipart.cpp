#include "http/multipart.hpp"

#include "base/util.hpp"

namespace ombrel {

namespace {

// Splits "a; b=\"x;y\"; c" at the semicolons outside quoted strings.
std::vector<std::string_view> split_params(std::string_view s) {
  std::vector<std::string_view> out;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted && c == '\\') {
      ++i;  // the escaped character, whatever it is
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(s.substr(start));
  return out;
}

// A parameter value: the inside of a quoted string (escapes kept), or a bare token.
std::string param_value(std::string_view v) {
  std::string t = trim(v);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
  return t;
}

// The header block of a part, from `pos` up to the empty line: the lines it holds, a line break
// inside a quoted string (escaped) being part of its line. Advances `pos` past the empty line.
std::optional<std::vector<std::string>> read_headers(std::string_view body, size_t& pos) {
  std::vector<std::string> lines;
  std::string line;
  bool quoted = false;
  size_t i = pos;
  while (i < body.size()) {
    const char c = body[i];
    if (quoted && c == '\\' && i + 1 < body.size()) {
      line += c;
      line += body[i + 1];
      i += 2;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
      i += 2;
      if (line.empty()) {
        pos = i;
        return lines;
      }
      lines.push_back(std::move(line));
      line.clear();
      quoted = false;
      continue;
    }
    line += c;
    ++i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  auto params = split_params(content_type);
  if (ascii_lower(trim(params[0])) != "multipart/form-data") return std::nullopt;
  for (size_t k = 1; k < params.size(); ++k) {
    std::string_view p = params[k];
    auto eq = p.find('=');
    if (eq == std::string_view::npos) continue;
    if (ascii_lower(trim(p.substr(0, eq))) != "boundary") continue;
    std::string b = param_value(p.substr(eq + 1));
    if (b.empty() || b.size() > 200) return std::nullopt;
    return b;
  }
  return std::nullopt;
}

std::optional<std::vector<FormPart>> parse_multipart(std::string_view body,
                                                     std::string_view boundary) {
  const std::string dash = "--" + std::string(boundary);
  const std::string delimiter = "\r\n" + dash;
  // The first delimiter opens the body (a preamble before it is ignored).
  size_t pos;
  if (body.substr(0, dash.size()) == dash) {
    pos = dash.size();
  } else {
    pos = body.find(delimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += delimiter.size();
  }
  std::vector<FormPart> parts;
  while (true) {
    if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    auto headers = read_headers(body, pos);
    if (!headers) return std::nullopt;
    FormPart part;
    for (const std::string& h : *headers) {
      auto colon = h.find(':');
      if (colon == std::string::npos) return std::nullopt;
      const std::string key = ascii_lower(trim(std::string_view(h).substr(0, colon)));
      const std::string_view value = std::string_view(h).substr(colon + 1);
      if (key == "content-type") {
        part.content_type = trim(value);
      } else if (key == "content-disposition") {
        auto params = split_params(value);
        if (ascii_lower(trim(params[0])) != "form-data") return std::nullopt;
        for (size_t k = 1; k < params.size(); ++k) {
          auto eq = params[k].find('=');
          if (eq == std::string_view::npos) continue;
          const std::string name = ascii_lower(trim(params[k].substr(0, eq)));
          if (name == "name")
            part.name = param_value(params[k].substr(eq + 1));
          else if (name == "filename")
            part.filename = param_value(params[k].substr(eq + 1));
        }
      }
    }
    const size_t end = body.find(delimiter, pos);
    if (end == std::string_view::npos) return std::nullopt;
    part.data = std::string(body.substr(pos, end - pos));
    parts.push_back(std::move(part));
    pos = end + delimiter.size();
  }
}

}  // namespace ombrel
