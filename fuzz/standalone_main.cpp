// Runs a fuzz target without libFuzzer: every file named on the command line (folders are
// walked) goes through the target once, and then a fixed number of deterministic mutations of
// those inputs. The test suite uses it as a quick smoke run of each target with any compiler;
// the real fuzzing builds the same targets with clang's -fsanitize=fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> readInputs(int argc, char** argv, long& mutations) {
  std::vector<std::string> inputs;
  auto add = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0) {
      mutations = std::atol(arg.c_str() + 6);
      continue;
    }
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file()) add(entry.path());
      }
    } else {
      add(arg);
    }
  }
  if (inputs.empty()) inputs.emplace_back();
  return inputs;
}

std::string mutate(const std::string& seed, std::mt19937_64& rng) {
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    switch (rng() % 5) {
      case 0:
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)),
                 static_cast<char>(rng()));
        break;
      case 2:
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8));
        break;
      case 3:
        s.append(s.substr(pick(s.size() + 1)));
        break;
      default:
        s.insert(pick(s.size() + 1), std::string(1 + pick(64), static_cast<char>(rng())));
    }
    if (s.size() > 4096) s.resize(4096);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 2000;
  const std::vector<std::string> inputs = readInputs(argc, argv, mutations);
  for (const std::string& input : inputs) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::mt19937_64 rng(20261221);
  for (long i = 0; i < mutations; ++i) {
    const std::string input = mutate(inputs[static_cast<std::size_t>(rng() % inputs.size())], rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::printf("%zu inputs and %ld mutations ran cleanly\n", inputs.size(), mutations);
  return 0;
}
