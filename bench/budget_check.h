// Whether a row's figure times the work its scene asks: only when the row's
// document met none of its budgets. A pool that cut a request leaves a later
// object fewer particles, sprites or rays to move and draw, a frame past the
// drawn area writes its later quads empty, and a refused picture or render
// target draws nothing, so such a row would time less than it prints. Every
// program asks after a row's frames; a row that met a budget fails, naming
// it, instead of printing a figure, and the program ends with status 1.
#pragma once

#include <benchmark/benchmark.h>
#include <errno.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "scene/resman/document_budget.h"

namespace bench {

// The budgets the document met so far: "the sprites budget", "the sprites
// and drawn area budgets", ...; empty when it met none.
inline std::string BudgetsMet(const ZQ_DocResManager& manager) {
  std::vector<std::string> names;
  if (const std::shared_ptr<DocumentBudget>& bounds = manager.Bounds()) {
    for (size_t p = 0; p < DocumentBudget::kPools; ++p)
      if (bounds->Met(DocumentBudget::Pool(p))) names.emplace_back(DocumentBudget::PoolName(DocumentBudget::Pool(p)));
    if (bounds->DrawnMet()) names.emplace_back("drawn area");
  }
  if (manager.Budget() && manager.Budget()->Refusals() > 0) names.emplace_back("picture");
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "the " : (i + 1 == names.size() ? " and " : ", ")) + names[i];
  return s.empty() ? s : s + (names.size() == 1 ? " budget" : " budgets");
}

// The rows that met a budget so far.
inline std::set<std::string>& RowsMet() {
  static std::set<std::string> rows;
  return rows;
}

// Says on stderr, once for each row, that it met `budgets`.
inline void TellRowMet(std::string_view row, std::string_view budgets) {
  if (!RowsMet().emplace(row).second) return;
  std::fprintf(stderr, "%s: the row %.*s meets %.*s; its figure would time less than it says\n",
               program_invocation_short_name, int(row.size()), row.data(), int(budgets.size()), budgets.data());
}

// After the frames of a row of a program without Google Benchmark: whether
// its document met a budget (then told on stderr: the row prints no figure).
inline bool RowMeetsBudget(std::string_view row, const ZQ_DocResManager& manager) {
  const std::string met = BudgetsMet(manager);
  if (met.empty()) return false;
  TellRowMet(row, met);
  return true;
}

// How a Google Benchmark row failed by a budget begins its error.
inline constexpr std::string_view kMeetsPrefix = "meets ";
inline constexpr std::string_view kMeetsSuffix = "; its figure would time less than it says";

// After the frames of a Google Benchmark row: when its document met a
// budget, the row fails (SkipWithError naming it: no figure is made of
// it), and NoteRun tells it under the row's name.
inline bool RowMeetsBudget(benchmark::State& state, const ZQ_DocResManager& manager) {
  const std::string met = BudgetsMet(manager);
  if (met.empty()) return false;
  if (!state.error_occurred())
    state.SkipWithError((std::string(kMeetsPrefix) + met + std::string(kMeetsSuffix)).c_str());
  return true;
}

// For the reporter, each run as it is reported, under the row's name.
inline void NoteRun(const benchmark::BenchmarkReporter::Run& run, std::string_view row) {
  const std::string_view error = run.error_message;
  if (!run.error_occurred || !error.starts_with(kMeetsPrefix) || !error.ends_with(kMeetsSuffix)) return;
  TellRowMet(row, error.substr(kMeetsPrefix.size(), error.size() - kMeetsPrefix.size() - kMeetsSuffix.size()));
}

// The program's exit status: 1 once a row met a budget.
inline int BudgetStatus() { return RowsMet().empty() ? 0 : 1; }

}  // namespace bench
