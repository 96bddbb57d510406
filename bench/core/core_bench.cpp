// Figures for the host core: Base64 throughput, answers from the response cache, building a
// request with a 25 MiB file, converting a 25 MiB response, and the peak memory of the last two.
//
//   build/bench/core/ombrel_core_bench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "ombrel/core/api.h"
#include "ombrel/core/base64.h"
#include "ombrel/core/http_client.h"
#include "ombrel/core/request.h"
#include "ombrel/core/response.h"

using namespace ombrel::core;

namespace {

constexpr std::size_t kLarge = std::size_t{25} << 20;

std::string random_bytes(std::size_t size) {
  std::string data(size, '\0');
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t v = random();
    std::memcpy(data.data() + i, &v, 8);
  }
  return data;
}

// Resident set size and its peak, in bytes, from /proc/self/status.
std::size_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoul(line.substr(prefix.size()));
  }
  return 0;
}

// Resets the peak to the current size (Linux: writing 5 to clear_refs).
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Peak resident growth while `f` runs, in bytes.
template <typename F>
double peak_growth(F&& f) {
  if (!reset_peak()) return -1;
  const std::size_t before = status_kib("VmRSS");
  f();
  const std::size_t peak = status_kib("VmHWM");
  return static_cast<double>(peak > before ? peak - before : 0) * 1024.0;
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string data = random_bytes(static_cast<std::size_t>(state.range(0)));
  std::string out;
  out.reserve(base64_encoded_size(data.size()));
  for (auto _ : state) {
    out.clear();
    base64_encode_append(data, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Base64Encode)->Arg(4 << 10)->Arg(4 << 20)->Arg(kLarge);

void BM_Base64Decode(benchmark::State& state) {
  const std::string text = base64_encode(random_bytes(static_cast<std::size_t>(state.range(0))));
  std::string out;
  out.reserve(text.size());
  for (auto _ : state) {
    out.clear();
    if (!base64_decode_append(text, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counted in bytes of Base64 text read.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Arg(4 << 10)->Arg(4 << 20)->Arg(kLarge);

// Building the HTTP client is the first step of start-up: the window waits for it.
void BM_MakeHttpClient(benchmark::State& state) {
  for (auto _ : state) {
    auto client = make_http_client(http_client_config_from_build());
    benchmark::DoNotOptimize(client);
  }
}
BENCHMARK(BM_MakeHttpClient)->Unit(benchmark::kMillisecond);

void BM_ApiRequestFromCache(benchmark::State& state) {
  // The client is never used: every request is answered from the cache.
  ApiState api(make_http_client({"https://casework.example", ""}));
  const ApiResponse stored{200,
                           "OK",
                           {{"content-type", "application/json"},
                            {"cache-control", "no-store"},
                            {"date", "Tue, 15 Dec 2026 12:00:00 GMT"},
                            {"content-length", "3072"}},
                           random_bytes(3072)};  // 4 KiB as Base64 in the record
  api.cache().store("GET /api/crm/cases?organizationId=o1&view=open", stored);
  const ApiRequest request{"get", "/api/crm/cases?organizationId=o1&view=open", {}, {}};
  for (auto _ : state) {
    ApiResult result = api_request(api, request);
    benchmark::DoNotOptimize(result);
  }
  state.counters["body_bytes"] = static_cast<double>(stored.body.size());
}
BENCHMARK(BM_ApiRequestFromCache)->ThreadRange(1, 2)->UseRealTime();

void BM_BuildRequest25MiBFile(benchmark::State& state) {
  const ApiRequest request{
      "POST",
      "/api/crm/documents?organizationId=o1",
      {{"accept", "application/json"}},
      ApiBody{ApiBody::Form{{{FormPart::Field{"caseId", "c-1"}},
                             {FormPart::File{"file", "scan.pdf", "application/pdf",
                                             base64_encode(random_bytes(kLarge))}}}}}};
  for (auto _ : state) {
    auto prepared = build_request(request, "https://casework.example");
    if (!prepared) state.SkipWithError("refused");
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["file_MiB"] = static_cast<double>(kLarge) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLarge));
}
BENCHMARK(BM_BuildRequest25MiBFile)->Unit(benchmark::kMillisecond);

void BM_ParseRequest25MiBFile(benchmark::State& state) {
  const std::string text = R"({"method":"POST","path":"/api/crm/documents?organizationId=o1",)"
                           R"("headers":{"Accept":"application/json"},"body":{"kind":"form",)"
                           R"("parts":[{"kind":"field","name":"caseId","value":"c-1"},)"
                           R"({"kind":"file","name":"file","filename":"scan.pdf",)"
                           R"("type":"application/pdf","data":")" +
                           base64_encode(random_bytes(kLarge)) + "\"}]}}";
  for (auto _ : state) {
    auto parsed = parse_api_request(text);
    if (!std::holds_alternative<ApiRequest>(parsed)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRequest25MiBFile)->Unit(benchmark::kMillisecond);

// The same record read from a value the bridge has read already (how the program takes it).
// Few iterations: copying the value for each one costs far more than the reading.
void BM_ReadRequest25MiBFile(benchmark::State& state) {
  const nlohmann::json value = {{"method", "POST"},
                                {"path", "/api/crm/documents?organizationId=o1"},
                                {"headers", {{"Accept", "application/json"}}},
                                {"body",
                                 {{"kind", "form"},
                                  {"parts",
                                   {{{"kind", "field"}, {"name", "caseId"}, {"value", "c-1"}},
                                    {{"kind", "file"},
                                     {"name", "file"},
                                     {"filename", "scan.pdf"},
                                     {"type", "application/pdf"},
                                     {"data", base64_encode(random_bytes(kLarge))}}}}}}};
  for (auto _ : state) {
    state.PauseTiming();
    nlohmann::json copy = value;
    state.ResumeTiming();
    auto parsed = read_api_request(std::move(copy));
    if (!std::holds_alternative<ApiRequest>(parsed)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ReadRequest25MiBFile)->Unit(benchmark::kMillisecond)->Iterations(10);

// A response as the client holds it after receiving.
RawResponse large_response(const std::string& body) {
  return RawResponse{200,
                     {{"Content-Type", "application/pdf"},
                      {"Content-Disposition", "attachment; filename=\"scan.pdf\""},
                      {"Content-Length", std::to_string(body.size())}},
                     body};
}

void BM_ConvertResponse25MiB(benchmark::State& state) {
  const std::string body = random_bytes(kLarge);
  for (auto _ : state) {
    state.PauseTiming();
    RawResponse raw = large_response(body);
    state.ResumeTiming();
    ApiResponse response = to_api_response(std::move(raw));
    benchmark::DoNotOptimize(response);
  }
  state.counters["body_MiB"] = static_cast<double>(kLarge) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLarge));
}
BENCHMARK(BM_ConvertResponse25MiB)->Unit(benchmark::kMillisecond);

// Peak memory of the two 25 MiB operations, measured before any benchmark runs. Inputs exist
// before the baseline is taken; what is measured is the extra memory the operation needs.
void print_peak_memory() {
  {
    const ApiRequest request{
        "POST",
        "/api/crm/documents?organizationId=o1",
        {},
        ApiBody{ApiBody::Form{{{FormPart::File{"file", "scan.pdf", "application/pdf",
                                               base64_encode(random_bytes(kLarge))}}}}}};
    std::optional<PreparedRequest> prepared;
    const double growth =
        peak_growth([&] { prepared = build_request(request, "https://casework.example"); });
    std::printf("build request, 25 MiB file part: peak RSS growth %.1f MiB (%.2f x the file)\n",
                growth / (1 << 20), growth / static_cast<double>(kLarge));
  }
  {
    // As in a real exchange: the received body exists and is released by the conversion.
    RawResponse raw = large_response(random_bytes(kLarge));
    std::optional<ApiResponse> response;
    const double growth = peak_growth([&] { response = to_api_response(std::move(raw)); });
    std::printf("convert 25 MiB response: peak RSS growth %.1f MiB (%.2f x the body)\n",
                growth / (1 << 20), growth / static_cast<double>(kLarge));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The memory figures come from a child process in which large blocks come from mmap and go
  // back at free, so that resident size follows what the code holds (glibc would otherwise keep
  // freed blocks in its heap). The timings run with the allocator as the program has it.
  std::fflush(stdout);
  if (const pid_t child = fork(); child == 0) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    print_peak_memory();
    std::fflush(stdout);
    _exit(0);
  } else if (child > 0) {
    waitpid(child, nullptr, 0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
