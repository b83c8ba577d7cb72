// Microbenchmarks: cell_text over every kind, CSV record writing, each reader on a typical form.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "forms/cell_text.h"
#include "forms/read_file.h"
#include "platform/os/fs.h"
#include "platform/text/csv_writer.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Each pass formats the ten values, and the item count is passes times ten, so the reported rate
// is per value and not per pass.
void CellText(benchmark::State& state) {
  const zorva::CellValue values[] = {std::monostate{},
                                     std::string("rozhovor s rodinou"),
                                     std::int64_t{42},
                                     72.5,
                                     1e-05,
                                     true,
                                     zorva::DateTime(sys_days(2026y / March / 15)) + 10h + 20min,
                                     2026y / March / 15,
                                     zorva::TimeOfDay{10h + 30min},
                                     zorva::Duration{30h + 15min}};
  std::string out;
  for (auto _ : state) {
    for (const auto& value : values) {
      // Emptied before each value, or the texts would pile up; the string's storage is normally
      // kept, so the loop times formatting and not allocation.
      out.clear();
      zorva::append_cell_text(out, value);
      // Nothing reads the text, so this keeps the compiler from dropping the work that made it.
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * std::size(values));
}
BENCHMARK(CellText);

void CsvRecord(benchmark::State& state) {
  std::vector<std::string> fields;
  // Ninety fields, of which every seventh from 0 to 84, thirteen in all, holds a comma and so
  // needs quoting in CSV.
  for (int i = 0; i < 90; ++i)
    fields.push_back(i % 7 == 0 ? "text, with a comma" : "value " + std::to_string(i));
  std::string out;
  for (auto _ : state) {
    out.clear();
    zorva::platform::append_csv_record(out, fields);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CsvRecord);

const std::filesystem::path templates = ZORVA_BENCH_TEMPLATES;

void ReadXls(benchmark::State& state) {
  // Read once, ahead of the timed loop, so the disk is not measured. The file object has to
  // outlive the loop, as the view below points into it.
  const auto file =
      zorva::platform::read_whole_file(templates / "form-c.xlsx", zorva::max_form_bytes);
  const std::string_view bytes = file.view();
  for (auto _ : state)
    benchmark::DoNotOptimize(zorva::read_xls_bytes(bytes, zorva::ReadType::body));
}
BENCHMARK(ReadXls);

void ReadOdt(benchmark::State& state) {
  const auto file =
      zorva::platform::read_whole_file(templates / "form-c.ods", zorva::max_form_bytes);
  const std::string_view bytes = file.view();
  for (auto _ : state)
    benchmark::DoNotOptimize(zorva::read_odt_bytes(bytes, zorva::ReadType::body));
}
BENCHMARK(ReadOdt);

}  // namespace

BENCHMARK_MAIN();
