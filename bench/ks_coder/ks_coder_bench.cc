// KSCoder throughput in MB/s (10^6 bytes of plain data per second) for MD5,
// Base64, Triple-DES and URL encoding, and, when the host's figures are
// passed in, the ratio to the host's own tools doing the same work on the
// same bytes:
//
//   ks_coder_bench.exe --write_data=<dir>   writes data.bin (the bytes the
//       MD5 and Base64 benchmarks work on) and data.b64 (their Base64 text)
//   ks_coder_bench.exe --host_md5=<MB/s> --host_base64_encode=<MB/s>
//       --host_base64_decode=<MB/s> [benchmark flags]
//
// bench/ks_coder/host_reference.sh does the first step, times md5sum,
// base64 and base64 -d on those files and prints the second step's flags;
// tools/bench.sh ks_coder_bench runs it all.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "base/ks_coder.h"

namespace {

using ks::base::KSCoder::decode_from_base64;
using ks::base::KSCoder::Des3Encode;
using ks::base::KSCoder::encode_to_base64;
using ks::base::KSCoder::get_md5_bytes;
using ks::base::KSCoder::URLDecode;
using ks::base::KSCoder::URLEncode;

constexpr size_t kDataBytes = 32u << 20;  // MD5 and Base64: large enough that a host tool's start-up is noise
constexpr size_t kSmallBytes = 4u << 20;  // Triple-DES and URL coding

// Deterministic pseudo-random bytes (xorshift32), the same on every run.
std::string PseudoRandomBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

const std::string& Data() {
  static const std::string data = PseudoRandomBytes(kDataBytes, 0x4b535442);
  return data;
}

const std::string& DataBase64() {
  static const std::string text = encode_to_base64(Data());
  return text;
}

// Text shaped like URL parameters: mostly letters and digits, some
// punctuation that must be escaped, some UTF-8.
const std::string& UrlText() {
  static const std::string text = [] {
    static const char kAlnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const char* const kOther[] = {" ", "&", "=", "/", "?", ":", "-", "_", "\xe4\xb8\xad"};
    const std::string noise = PseudoRandomBytes(kSmallBytes, 0x55524c21);
    std::string out;
    out.reserve(kSmallBytes);
    for (size_t i = 0; out.size() < kSmallBytes; ++i) {
      const unsigned char b = static_cast<unsigned char>(noise[i]);
      if (b < 208) {
        out.push_back(kAlnum[b % 62]);
      } else {
        out += kOther[b % 9];
      }
    }
    out.resize(kSmallBytes);
    return out;
  }();
  return text;
}

void BM_Md5(benchmark::State& state) {
  std::string data = Data();
  unsigned char digest[16];
  for (auto _ : state) {
    get_md5_bytes(&data[0], static_cast<int>(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string& data = Data();
  for (auto _ : state) benchmark::DoNotOptimize(encode_to_base64(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Base64Decode(benchmark::State& state) {
  const std::string& text = DataBase64();
  for (auto _ : state) benchmark::DoNotOptimize(decode_from_base64(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Data().size()));
}

void BM_Des3Encode(benchmark::State& state) {
  std::string src = Data().substr(0, kSmallBytes);
  std::string dst(src.size(), '\0');
  unsigned char key[24];
  memcpy(key, "0123456789ABCDEFfedcba98", 24);
  for (auto _ : state) {
    Des3Encode(reinterpret_cast<unsigned char*>(&src[0]), static_cast<unsigned int>(src.size()), key,
               reinterpret_cast<unsigned char*>(&dst[0]));
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void BM_URLEncode(benchmark::State& state) {
  const std::string& text = UrlText();
  for (auto _ : state) benchmark::DoNotOptimize(URLEncode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_URLDecode(benchmark::State& state) {
  const std::string encoded = URLEncode(UrlText());
  for (auto _ : state) benchmark::DoNotOptimize(URLDecode(encoded));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * UrlText().size()));
}

BENCHMARK(BM_Md5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Des3Encode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_URLEncode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_URLDecode)->UseRealTime()->Unit(benchmark::kMillisecond);

// Which benchmark the host measured with which tool.
struct HostReference {
  const char* benchmark;
  const char* flag;
  const char* tool;
  double mbps = 0;  // 0: not given
};
HostReference g_host[] = {
    {"BM_Md5", "--host_md5=", "md5sum"},
    {"BM_Base64Encode", "--host_base64_encode=", "base64 -w0"},
    {"BM_Base64Decode", "--host_base64_decode=", "base64 -d"},
};

// The usual console output, then one table of MB/s and host ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find('/'));  // drop "/real_time"
      mbps_[name] = rate->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %10s   %-12s %10s   %s\n", "KSCoder", "MB/s", "host tool", "MB/s", "ratio (ours / host)");
    for (const auto& entry : mbps_) {
      const HostReference* host = nullptr;
      for (const HostReference& h : g_host) {
        if (entry.first == h.benchmark) host = &h;
      }
      if (host != nullptr && host->mbps > 0) {
        std::printf("%-16s %10.1f   %-12s %10.1f   %.2f\n", entry.first.c_str(), entry.second, host->tool,
                    host->mbps, entry.second / host->mbps);
      } else {
        std::printf("%-16s %10.1f   %-12s %10s   %s\n", entry.first.c_str(), entry.second, host ? host->tool : "-",
                    "-", "-");
      }
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> mbps_;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flags first; the rest go to Google Benchmark.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool ours = false;
    if (arg.rfind("--write_data=", 0) == 0) {
      const std::string dir = arg.substr(strlen("--write_data="));
      return WriteFile(dir + "\\data.bin", Data()) && WriteFile(dir + "\\data.b64", DataBase64()) ? 0 : 1;
    }
    for (HostReference& h : g_host) {
      if (arg.rfind(h.flag, 0) == 0) {
        h.mbps = std::atof(arg.c_str() + strlen(h.flag));
        ours = true;
      }
    }
    if (!ours) argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
