// Case documents: upload limits, storage switch, download and office scoping.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Has 67 characters, close to the 70 that multipart allows. It must not occur in the uploaded
// bytes, or the file would end early.
const std::string kBoundary = "0123456789abcdef-0123456789abcdef-0123456789abcdef-0123456789abcdef";

// The wire form the desktop client writes.
std::string multipart(const std::string& escaped_name, const std::string& bytes,
                      const std::string& type, const std::string& part = "file") {
  // The name goes between the quotes unchanged, so the caller must already have escaped quotes and
  // backslashes in it.
  std::string body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part +
                     "\"; filename=\"" + escaped_name + "\"\r\n";
  // An empty type leaves the header out altogether, which lets a test upload a file that names no
  // type.
  if (!type.empty()) body += "Content-Type: " + type + "\r\n";
  // The blank line ends the part's headers. The line break before the closing boundary belongs to
  // the boundary and not to the file, so the bytes come back without it.
  body += "\r\n" + bytes + "\r\n--" + kBoundary + "--\r\n";
  return body;
}

// Each test starts a server of its own through start(), because some of them need other settings.
// Nothing is set up before that call, so it must come first.
class Documents : public ::testing::Test {
 protected:
  // The tweak adjusts the settings the server is started with. Without one, the test server's
  // usual settings stay.
  void start(const std::function<void(Settings&)>& tweak = {}) {
    server_ = std::make_unique<TestServer>("small", tweak);
    office_ = server_->org("northfield");
    client_ = std::make_unique<Client>(*server_);
    ASSERT_EQ(client_->sign_in("maya.chen@ombrel.test"), 200);
    auto db = server_->app().pool.acquire();
    auto s = db->query("SELECT id FROM cases WHERE organization_id = ? LIMIT 1", office_);
    s.step();
    case_ = s.text(0);
  }
  // Sends one file to the case that start() picked. The name is the escaped wire form, which can
  // differ from the name that gets stored.
  Reply upload(const std::string& name, const std::string& bytes, const std::string& type = "",
               const std::string& part = "file") {
    return client_->post("/api/crm/cases/" + case_ + "/documents" + q(office_),
                         multipart(name, bytes, type, part),
                         "multipart/form-data; boundary=" + kBoundary);
  }
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<Client> client_;
  std::string office_, case_;
};

TEST_F(Documents, UploadedFileComesBackByteForByte) {
  start();
  std::string bytes;
  // 7 and 256 have no common factor, so each run of 256 bytes holds every byte value once,
  // including zero, CR and LF. Treating the content as text at some point would show.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 256);
  struct Case {
    std::string wire_name, stored_name, type, served_type;
  };
  // In the third row the wire holds an escaped backslash. It is undone to a single one and then
  // stored as an underscore. A type that is missing or contains a control character is served as
  // application/octet-stream.
  const Case table[] = {
      {"scan.pdf", "scan.pdf", "application/pdf", "application/pdf"},
      {"Lettre – décision.pdf", "Lettre – décision.pdf", "application/pdf", "application/pdf"},
      {R"(say \"hi\" \\ there.txt)", R"(say "hi" _ there.txt)", "text/plain", "text/plain"},
      {"no-type.bin", "no-type.bin", "", "application/octet-stream"},
      {"odd.bin", "odd.bin", "text/html\x01", "application/octet-stream"},
      {"", "untitled", "", "application/octet-stream"},
      // Escaped line breaks, as a multipart writer may send them: escapes undone, control
      // characters left out.
      {"memo\\\r\\\n2024.txt", "memo2024.txt", "text/plain", "text/plain"},
      {"a\\\r\nb.txt", "ab.txt", "text/plain", "text/plain"},
      {"q\\\"uote\\\n.txt", "q\"uote.txt", "", "application/octet-stream"},
  };
  for (const auto& tc : table) {
    Reply up = upload(tc.wire_name, bytes, tc.type);
    ASSERT_EQ(up.status, 201) << tc.wire_name << ": " << up.body;
    json doc = up.data();
    EXPECT_EQ(doc["filename"], tc.stored_name);
    EXPECT_EQ(doc["sizeBytes"], bytes.size());
    EXPECT_EQ(doc["uploadedByName"], "Maya Chen");

    Reply down = client_->get("/api/crm/documents/" + doc["id"].get<std::string>() + "/download" +
                              q(office_));
    ASSERT_EQ(down.status, 200);
    EXPECT_EQ(down.body, bytes);
    EXPECT_EQ(down.header("Content-Type"), tc.served_type);
    // The accented name and its dash must be encoded to fit. Bytes above 0x7e fail whether char is
    // signed or not, and a CR or LF, which could break the header, fails too.
    for (char c : down.header("Content-Disposition"))
      EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "visible ASCII only";
  }
  json documents = client_->get("/api/crm/cases/" + case_ + q(office_)).data()["documents"];
  // At least as many as were uploaded, since the case may have had documents before.
  EXPECT_GE(documents.size(), std::size(table));
}

TEST_F(Documents, SizeLimitIsInclusive) {
  start([](Settings& s) { s.max_upload_bytes = 4096; });
  // The limit is for the file and not for the request: the multipart lines make this body longer
  // than 4096 bytes, and it is still accepted.
  EXPECT_EQ(upload("exact.bin", std::string(4096, 'a')).status, 201);
  // Taken after the accepted upload, so the comparison below covers the two refused ones.
  const int64_t before = server_->count("SELECT COUNT(*) FROM documents");
  EXPECT_EQ(upload("over.bin", std::string(4097, 'a')).status, 413);
  // Far above the limit the client must still get the 413 as an answer and not just a broken
  // connection.
  EXPECT_EQ(upload("way-over.bin", std::string(2 * 1024 * 1024, 'a')).status, 413);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM documents"), before);
}

TEST_F(Documents, StorageSwitchedOffAnswers503) {
  start([](Settings& s) { s.document_storage = false; });
  EXPECT_EQ(upload("a.txt", "hello").status, 503);
  // The refusal must leave no document row that has no stored content.
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM documents WHERE filename = 'a.txt'"), 0);
}

TEST_F(Documents, MalformedUploadsAreRefused) {
  start();
  const int64_t before = server_->count("SELECT COUNT(*) FROM documents");
  EXPECT_EQ(upload("a.txt", "hello", "", "attachment").status, 400) << "the part must be \"file\"";
  // The text goes out without a multipart type, so it is refused for its type and gives 415 and
  // not 400.
  EXPECT_EQ(client_->post("/api/crm/cases/" + case_ + "/documents" + q(office_), std::string("{}"))
                .status,
            415);
  // The body itself is well-formed, so the 404 is due to the unknown case.
  EXPECT_EQ(client_
                ->post("/api/crm/cases/case_nope/documents" + q(office_),
                       multipart("a.txt", "x", ""), "multipart/form-data; boundary=" + kBoundary)
                .status,
            404);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM documents"), before);

  // A chunked body is refused before it is read: the answer is 411 and the connection is
  // closed, so a client still writing its body may see only the close.
  httplib::SSLClient raw("localhost", server_->port());
  // The server uses a certificate from the test CA. Without that CA the TLS handshake would fail
  // and the request would never be sent.
  raw.set_ca_cert_path((std::string(OMBREL_TEST_TLS_DIR) + "/ca.pem").c_str());
  auto r = raw.Post(("/api/crm/cases/" + case_ + "/documents" + q(office_)).c_str(),
                    httplib::Headers{{"Cookie", client_->cookie}},
                    [](size_t offset, httplib::DataSink& sink) {
                      // httplib calls this again with the number of bytes sent so far: at offset 0
                      // it writes three bytes, at offset 3 it ends the body. No length is given,
                      // so the body goes out chunked.
                      if (offset < 3)
                        sink.write("abc", 3);
                      else
                        sink.done();
                      return true;
                    },
                    "multipart/form-data; boundary=x");
  // The result is empty if the connection closed before an answer was read, which is accepted
  // here. The row count below is checked in both cases.
  if (r) {
    EXPECT_EQ(r->status, 411);
  }
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM documents"), before);
}

TEST_F(Documents, DownloadsStayInTheirOffice) {
  start();
  Reply up = upload("private.txt", "secret", "text/plain");
  ASSERT_EQ(up.status, 201);
  const std::string id = up.data()["id"];
  Client other(*server_);
  ASSERT_EQ(other.sign_in("julien.tremblay@ombrel.test"), 200);
  // The account is a member of the office it names, but the document belongs to another one, so it
  // is not found there.
  EXPECT_EQ(
      other.get("/api/crm/documents/" + id + "/download" + q(server_->org("val-des-pins"))).status,
      404);
  // Naming the right office does not help without membership, and the answer is then 403.
  EXPECT_EQ(other.get("/api/crm/documents/" + id + "/download" + q(office_)).status, 403);
  // Here the account is a member and the id is unknown, which gives the same 404 as a document of
  // another office.
  EXPECT_EQ(client_->get("/api/crm/documents/doc_nope/download" + q(office_)).status, 404);
}

}  // namespace
}  // namespace ombrel::testing
