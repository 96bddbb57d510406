#pragma once
// The rules of the command bridge, apart from any window system: what a page may post, which
// window may run which command, on which thread a command runs, which events a page listens to,
// how an answer's byte members travel, and the text of every refusal. A window shell reads each
// posted message, hands it to `Bridge::receive` and carries out the decision; it decides nothing
// itself. Nothing here includes GTK, WebKit or GLib: a shell for another platform reuses it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <variant>
#include <vector>

#include "ombrel/shell/origin.h"

namespace ombrel::shell {

// Stops the process with a message on standard error (status 101).
[[noreturn]] void fatal(std::string_view message);

// State handed to commands by type. Managing one type twice is a programming error.
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    if (!values_.emplace(std::type_index(typeid(T)), std::move(value)).second) {
      fatal(std::string("state managed twice: ") + typeid(T).name());
    }
  }
  template <class T>
  T& get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) fatal(std::string("state not managed: ") + typeid(T).name());
    return *static_cast<T*>(it->second.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

// A member of an object answer whose value is bytes, carried beside the JSON text. The page gets
// it as Base64 text (set on the object after the text is read, replacing the member of the same
// name in place), or, when it is large and the shell can carry bytes, as the bytes themselves.
struct BytesMember {
  std::string name;
  std::string bytes;
  // The bytes went to the command's BytesOutlet instead (`bytes` is then empty).
  bool to_outlet = false;
};

// Where a worker command may put the bytes of a large member while it is still reading them (a
// download's body), so that the page takes them in parts as they arrive instead of all at the
// end. The shell gives a command one only when it can carry bytes to the page; the command uses
// it only when the page asked for its answer's body in parts. A member of at most
// kBytesPartSize bytes, or one the page did not take in parts, still goes the ordinary way.
class BytesOutlet {
 public:
  virtual ~BytesOutlet() = default;
  // The next bytes of the member, in order; false when no more can be taken (the command then
  // fails, as when its transfer fails).
  virtual bool write(std::string_view bytes) = 0;
};
inline constexpr std::size_t kBytesPartSize = std::size_t{2} << 20;

// A command's answer: JSON text of the value, or an error string.
struct CommandValue {
  std::string json;
  std::vector<BytesMember> bytes_members = {};
};
struct CommandError {
  std::string message;
};
using CommandResult = std::variant<CommandValue, CommandError>;

enum class CommandThread { kMain, kWorker };

// A bridge command. `prepare` gets the message's arguments (it may move members out of them),
// checks them and either refuses (the bridge's own message) or gives the task that does the
// work. Both run on the command's thread: for a worker command, checking a large argument never
// holds up the window. The task gets the job's BytesOutlet, or null.
struct Command {
  using Task = std::function<CommandResult(BytesOutlet* outlet)>;
  std::string name;
  CommandThread thread = CommandThread::kMain;
  std::function<std::variant<Task, std::string>(nlohmann::json& args, const StateRegistry& state)>
      prepare;
};

// Permission identifiers: "allow-<command>" and "deny-<command>" with dashes for underscores.
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

struct PermissionTable {
  std::set<std::string> defined;                         // every known identifier
  std::map<std::string, std::set<std::string>> granted;  // window label -> identifiers
  std::map<std::string, bool> events_allowed;            // window label -> listen/unlisten
  // Allowed when the window holds the allow identifier and not the deny one.
  bool allows(const std::string& label, std::string_view command) const;
  // nullopt when every granted identifier is defined; otherwise what is wrong.
  std::optional<std::string> check() const;
};

// Messages nested deeper than this are refused before anything reads them further.
inline constexpr int kMaxMessageDepth = 100;
// Longest event name a page may listen to.
inline constexpr std::size_t kMaxEventNameLength = 256;

// A posted message as the shell read it: its JSON form (what JSON.stringify gives for the value;
// null for a value that is no object), or nullopt when it nests deeper than kMaxMessageDepth or
// refers to itself.
using PostedMessage = std::optional<nlohmann::json>;

// A worker command to run: the shell takes it to a worker thread and calls Bridge::run there.
struct WorkerJob {
  const Command* command = nullptr;
  nlohmann::json args;
  BytesOutlet* outlet = nullptr;  // set by the shell when it can carry bytes to the page
};

// What the shell does with one message: answer at once (a refusal, an event subscription, the
// result of a main-thread command), or run a job on a worker thread and answer when it ends.
using Decision = std::variant<CommandResult, WorkerJob>;

// Bytes the page hands to the host ahead of a command (the file of an upload), so that they never
// travel as text in a message: kept under a fresh random id until a command takes them, once.
// Bytes nobody took are dropped after kKeep; all kept bytes together stay under kMaxTotal.
// Thread-safe: the shell puts bytes from the thread that read them, commands take them on theirs.
class HandedBytes {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::size_t kMaxTotal = std::size_t{1} << 30;
  static constexpr std::chrono::seconds kKeep{300};

  explicit HandedBytes(Clock clock = {});
  // The id the bytes are kept under; nullopt when keeping them would pass kMaxTotal.
  std::optional<std::string> put(std::string bytes);
  // Adds bytes at the end of those kept under `id` (a large file arrives in parts, so that the
  // page never holds all of it in one task); false for an unknown id or past kMaxTotal, and
  // then the id is forgotten with everything kept under it.
  bool append(std::string_view id, std::string_view bytes);
  // The bytes kept under `id`, which are then forgotten; nullopt for an unknown id.
  std::optional<std::string> take(std::string_view id);
  std::size_t total() const;

 private:
  struct Kept {
    std::string bytes;
    std::chrono::steady_clock::time_point at;
  };
  void drop_stale_locked();
  Clock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, Kept, std::less<>> kept_;
  std::size_t total_ = 0;
};

// The request that hands bytes to the host: a POST of the bytes as the body to this path of the
// program's own scheme, made by a page of the program's own origin. The answer is the id (text).
inline constexpr std::string_view kHandOverPath = "/host-bytes";
bool is_bytes_handover(std::string_view method, std::string_view path);
// What the hand-over's URI says, from its query "size=<decimal>" or "size=<decimal>&to=<id>":
// the number of bytes the page sends (the host keeps them only when exactly that many arrived),
// and for a later part of one file, the id whose bytes they continue (empty for a first part).
// nullopt when missing or malformed.
struct HandOverQuery {
  std::size_t size = 0;
  std::string to;
};
std::optional<HandOverQuery> handover_query(std::string_view uri);

class Bridge {
 public:
  // Manages a HandedBytes as state, so that commands take handed-over bytes from it.
  Bridge();
  // A command registered twice is a programming error (fatal).
  void add_command(Command command);
  StateRegistry& state() { return state_; }
  HandedBytes& handed_bytes() { return *handed_; }

  // The one origin whose pages may post, and the permission tables; set before the first message.
  void configure(std::string origin, PermissionTable permissions);
  bool is_own_origin(std::string_view uri) const;

  // On the main thread: a message posted in window `label` by the page at `page_uri` ("" when the
  // view has no page). Checks, in this order: the sender's origin, the message's shape, then
  // listen/unlisten (the window's event permission and the event name) or the command (known,
  // allowed in the window). A main-thread command runs here and now.
  Decision receive(const std::string& label, std::string_view page_uri, PostedMessage message);
  // On a worker thread: checks the job's arguments and runs it. Never throws: a fault is
  // "Request failed.".
  CommandResult run(WorkerJob& job) const;

  // Events go only to a page that listens to them.
  bool listens(const std::string& label, const std::string& event) const;
  // A new document was committed in the window, or the window closed: its page subscribes afresh.
  void forget_subscriptions(const std::string& label);

 private:
  std::map<std::string, Command> commands_;
  StateRegistry state_;
  std::shared_ptr<HandedBytes> handed_;
  std::string origin_;
  PermissionTable permissions_;
  std::map<std::string, std::unordered_set<std::string>> listening_;
};

// How the byte members of an answer travel. A member whose Base64 text would be at least this
// long goes to the page as bytes when the shell can carry them (a long string in a reply is slow to
// carry and holds up the window); every other member goes as Base64 text.
inline constexpr std::size_t kBytesCarrierThreshold = 128 * 1024;
bool carry_as_bytes(std::size_t byte_count);

struct ReplyMember {
  std::string name;
  std::string text;       // the Base64 text, once the member goes as text
  std::string bytes;      // the bytes, kept while a carrier may still hand them over
  bool carried = false;   // offered to the carrier; text is empty until the page refuses them
  bool in_parts = false;  // went to the page in parts through the command's BytesOutlet
};
struct Reply {
  std::string json;
  std::vector<ReplyMember> members;
};

// On the command's own thread, so that encoding never holds up the window: members that the
// carrier takes (`carrier`: the shell can carry bytes to this page) keep their bytes, every other
// member is encoded as Base64 now. This is the one place an answer's bytes become Base64.
Reply prepare_reply(CommandValue value, bool carrier);
// A carried member that could not be handed over, or one sent in parts that the page did not take
// (its bytes read back into `bytes`): it goes as text.
void send_as_text(ReplyMember& member);

}  // namespace ombrel::shell
