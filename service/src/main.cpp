// ombrel-service: the stand-in Casework service.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "seed/seed.hpp"
#include "service.hpp"

namespace {
ombrel::Service* g_service = nullptr;
// A signal handler may do very little, so it only sets this flag; the watcher thread in main polls
// it and stops the service.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
  g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool accounts = false, table = false;
  // Recognised only as the first argument. It and --table are taken out, so parse_settings sees
  // just the settings.
  if (!args.empty() && args[0] == "demo-accounts") {
    accounts = true;
    args.erase(args.begin());
    if (auto it = std::find(args.begin(), args.end(), "--table"); it != args.end()) {
      table = true;
      args.erase(it);
    }
  }
  // Looked for before parsing, so help is shown even beside an invalid option.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << ombrel::usage_text();
      return 0;
    }
  }
  ombrel::Settings settings;
  try {
    settings = ombrel::parse_settings(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ombrel-service: %s\n\n%s", e.what(), ombrel::usage_text().c_str());
    // Exit code 2 means bad arguments; failures later on give 1.
    return 2;
  }

  if (accounts) {
    try {
      if (table)
        std::cout << ombrel::demo_accounts_table(settings);
      else
        std::cout << ombrel::demo_accounts_json(settings).dump(2) << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ombrel-service: %s\n", e.what());
      return 1;
    }
  }

  try {
    ombrel::Service service(settings);
    int port = service.bind();
    {
      // The braces end the lease on the connection before the service starts to run.
      auto db = service.app().pool.acquire();
      ombrel::seed_if_empty(*db, settings, settings.seed);
    }
    g_service = &service;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // Writing to a connection the client has closed would otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::fprintf(stderr, "ombrel-service: listening on https://%s:%d (data in %s)\n",
                 settings.host.c_str(), port, settings.data_dir.c_str());
    std::thread watcher([&service] {
      // A signal that comes during start-up stays in g_stop until the service runs and can be
      // stopped.
      service.wait_until_running();
      while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      service.stop();
    });
    service.run();
    // When run returns by itself, this ends the watcher's loop; without it join would wait
    // forever.
    g_stop = 1;
    watcher.join();
    std::fprintf(stderr, "ombrel-service: stopped\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ombrel-service: %s\n", e.what());
    return 1;
  }
}
