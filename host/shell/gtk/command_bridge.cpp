// The command bridge over one script-message handler per window: reads each posted message,
// hands it to the bridge's rules, and carries out their decision (answer now, or run on a worker
// thread and answer on the main thread).

#include <unistd.h>

#include <cmath>
#include <cstdint>

#include "ombrel/core/records.h"
#include "shell.h"

namespace ombrel::shell {

namespace {

constexpr const char* kBridgeName = "ombrel";

// Removes the bridge carrier from every frame that is not the top frame, so that only the main
// frame's document can reach the host. Runs before any script of the frame.
constexpr const char* kSubframeGuard =
    "if (window !== window.top && window.webkit) {"
    "  Object.defineProperty(Object.getPrototypeOf(window.webkit), 'messageHandlers',"
    "                        {get() { return undefined; }, configurable: false});"
    "}";

// The JSON form of a posted message, read from the script value itself: what JSON.stringify
// gives for the plain data a page posts (undefined and function members left out, or null in
// arrays; non-finite numbers null), without printing long strings into JSON text and reading
// them back. nullopt when the value is nested too deeply.
std::optional<nlohmann::json> json_of(JSCValue* value, int depth) {
  if (depth > kMaxMessageDepth) return std::nullopt;
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value) || jsc_value_is_function(value)) {
    return nlohmann::json(nullptr);
  }
  if (jsc_value_is_boolean(value)) return nlohmann::json(jsc_value_to_boolean(value) != FALSE);
  if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    if (!std::isfinite(number)) return nlohmann::json(nullptr);
    if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
      return nlohmann::json(static_cast<std::int64_t>(number));
    }
    return nlohmann::json(number);
  }
  if (jsc_value_is_string(value)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    nlohmann::json text = std::string(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
  }
  auto skipped = [](JSCValue* member) {
    return jsc_value_is_undefined(member) || jsc_value_is_function(member);
  };
  if (jsc_value_is_array(value)) {
    JSCValue* length_value = jsc_value_object_get_property(value, "length");
    const double length = jsc_value_to_double(length_value);
    g_object_unref(length_value);
    nlohmann::json array = nlohmann::json::array();
    for (guint i = 0; i < length; ++i) {
      JSCValue* member = jsc_value_object_get_property_at_index(value, i);
      auto read = skipped(member) ? nlohmann::json(nullptr) : json_of(member, depth + 1);
      g_object_unref(member);
      if (!read) return std::nullopt;
      array.push_back(std::move(*read));
    }
    return array;
  }
  nlohmann::json object = nlohmann::json::object();
  gchar** names = jsc_value_object_enumerate_properties(value);
  for (gchar** name = names; name && *name; ++name) {
    JSCValue* member = jsc_value_object_get_property(value, *name);
    std::optional<nlohmann::json> read;
    if (!skipped(member)) {
      read = json_of(member, depth + 1);
      if (!read) {
        g_object_unref(member);
        g_strfreev(names);
        return std::nullopt;
      }
      object[*name] = std::move(*read);
    }
    g_object_unref(member);
  }
  g_strfreev(names);
  return object;
}

// Answers the invocation with a reply made ready by prepare_reply. `delivered(i)` tells whether
// the page took member i as bytes, under the id it returns; `parts` is the member the page took
// in parts, if any (it then answers {"hostParts": id, "count": parts}).
template <class Delivered>
void answer(WebKitScriptMessageReply* reply, JSCContext* js, const Reply& value,
            Delivered delivered, const PartsOutlet* parts = nullptr) {
  JSCValue* js_value = jsc_value_new_from_json(js, value.json.c_str());
  if (!js_value || (!value.members.empty() && !jsc_value_is_object(js_value))) {
    if (js_value) g_object_unref(js_value);
    webkit_script_message_reply_return_error_message(reply, core::kRequestFailed.data());
    return;
  }
  const auto set = [js](JSCValue* object, const char* name, JSCValue* member) {
    jsc_value_object_set_property(object, name, member);
    g_object_unref(member);
  };
  for (std::size_t i = 0; i < value.members.size(); ++i) {
    const ReplyMember& m = value.members[i];
    JSCValue* member;
    if (m.in_parts && parts) {
      member = jsc_value_new_object(js, nullptr, nullptr);
      set(member, "hostParts", jsc_value_new_string(js, parts->id().c_str()));
      set(member, "count", jsc_value_new_number(js, static_cast<double>(parts->parts())));
    } else if (const std::string* id = delivered(i)) {
      member = jsc_value_new_object(js, nullptr, nullptr);
      set(member, "hostBytes", jsc_value_new_string(js, id->c_str()));
    } else {
      GBytes* text = g_bytes_new_static(m.text.data(), m.text.size());
      member = jsc_value_new_string_from_bytes(js, text);
      g_bytes_unref(text);
    }
    set(js_value, m.name.c_str(), member);
  }
  webkit_script_message_reply_return_value(reply, js_value);
  g_object_unref(js_value);
}

void answer_now(WebKitScriptMessageReply* reply, JSCContext* js, CommandResult result) {
  if (auto* value = std::get_if<CommandValue>(&result)) {
    answer(reply, js, prepare_reply(std::move(*value), false),
           [](std::size_t) -> const std::string* { return nullptr; });
  } else {
    webkit_script_message_reply_return_error_message(
        reply, std::get<CommandError>(result).message.c_str());
  }
}

void run_worker_task(gpointer data, gpointer user_data) {
  auto* pending = static_cast<PendingReply*>(data);
  auto* self = static_cast<Builder::Impl*>(user_data);
  CommandResult result = self->bridge.run(pending->job);
  PartsOutlet* outlet = pending->outlet.get();
  if (auto* value = std::get_if<CommandValue>(&result); value && outlet) {
    // A member the outlet took whole in its first part goes the ordinary way after all.
    for (BytesMember& member : value->bytes_members) {
      if (!member.to_outlet) continue;
      if (outlet->parts() == 0) {
        member.bytes = outlet->take_gathered();
        member.to_outlet = false;
      } else if (!outlet->end()) {
        result = CommandError{std::string(core::kRequestFailed)};
      }
    }
  }
  if (outlet && std::holds_alternative<CommandError>(result)) outlet->abandon();
  if (auto* value = std::get_if<CommandValue>(&result)) {
    try {
      pending->answer = prepare_reply(std::move(*value), pending->view != nullptr);
      prepare_carried(*pending);
    } catch (...) {
      pending->answer.reset();
      pending->error = CommandError{std::string(core::kRequestFailed)};
    }
  } else {
    pending->error = std::move(std::get<CommandError>(result));
  }
  struct Done {
    Builder::Impl* self;
    PendingReply* pending;
  };
  g_main_context_invoke(
      nullptr,
      [](gpointer p) -> gboolean {
        auto* done = static_cast<Done*>(p);
        done->pending->worker_done = true;
        hand_over_then_reply(*done->self, done->pending);
        delete done;
        return G_SOURCE_REMOVE;
      },
      new Done{self, pending});
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  Builder::Impl* self = w->owner;
  JSCContext* js = jsc_value_get_context(value);
  w->collection.activity(g_get_monotonic_time());

  const gchar* page = webkit_web_view_get_uri(w->view);
  PostedMessage message = nlohmann::json(nullptr);
  // Only the page's own pages are read at all; anything but an object is refused unread.
  if (page && self->bridge.is_own_origin(page) && jsc_value_is_object(value) &&
      !jsc_value_is_array(value)) {
    message = json_of(value, 0);
  }
  Decision decision = self->bridge.receive(w->label, page ? page : "", std::move(message));
  if (auto* result = std::get_if<CommandResult>(&decision)) {
    answer_now(reply, js, std::move(*result));
    return TRUE;
  }
  auto* pending = new PendingReply;
  pending->job = std::move(std::get<WorkerJob>(decision));
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->js = JSC_CONTEXT(g_object_ref(js));
  if (self->bytes_carrier) {
    pending->view = WEBKIT_WEB_VIEW(g_object_ref(w->view));
    pending->outlet =
        std::make_unique<PartsOutlet>(pending, "b" + std::to_string(++self->next_bytes_id));
    pending->job.outlet = pending->outlet.get();
  }
  g_thread_pool_push(self->pool, pending, nullptr);
  return TRUE;
}

}  // namespace

PendingReply::~PendingReply() {
  for (auto& c : carried) {
    if (c.fd >= 0) close(c.fd);
  }
  if (reply) webkit_script_message_reply_unref(reply);
  if (js) g_object_unref(js);
  if (view) g_object_unref(view);
}

void start_worker_pool(Builder::Impl& impl) {
  // No upper bound: every request runs at once on a thread of its own; idle threads are reused.
  impl.pool = g_thread_pool_new(run_worker_task, &impl, -1, FALSE, nullptr);
}

void connect_bridge(Window& window) {
  WebKitUserScript* guard =
      webkit_user_script_new(kSubframeGuard, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window.content, guard);
  webkit_user_script_unref(guard);
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content,
                                                                         kBridgeName, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeName;
  g_signal_connect(window.content, signal.c_str(), G_CALLBACK(on_bridge_message), &window);
}

void finish_when_settled(PendingReply* pending) {
  if (pending->worker_done && pending->outstanding == 0 &&
      (!pending->outlet || pending->outlet->idle())) {
    finish_reply(pending);
  }
}

void finish_reply(PendingReply* pending) {
  PartsOutlet* parts =
      pending->outlet && pending->outlet->parts() > 0 ? pending->outlet.get() : nullptr;
  if (parts && (!pending->answer || parts->refused())) {
    // The page forgets what it took: the command failed, or the member goes as text.
    parts->drop();
    if (pending->answer) {
      auto bytes = parts->read_back();
      for (ReplyMember& m : pending->answer->members) {
        if (!m.in_parts) continue;
        if (!bytes) {
          pending->answer.reset();
          pending->error = CommandError{std::string(core::kRequestFailed)};
          break;
        }
        m.bytes = std::move(*bytes);
        send_as_text(m);
      }
    }
    parts = nullptr;
  }
  if (!pending->answer) {
    webkit_script_message_reply_return_error_message(pending->reply,
                                                     pending->error.message.c_str());
    delete pending;
    return;
  }
  // A carried member the page did not take goes as text after all.
  for (const auto& c : pending->carried) {
    if (!c.delivered) send_as_text(pending->answer->members[c.member]);
  }
  answer(
      pending->reply, pending->js, *pending->answer,
      [pending](std::size_t i) {
        for (const auto& c : pending->carried) {
          if (c.member == i && c.delivered) return &c.id;
        }
        return static_cast<const std::string*>(nullptr);
      },
      parts);
  delete pending;
}

}  // namespace ombrel::shell
