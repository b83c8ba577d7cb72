/*
 * Checks the Czech wording of the report on forms that do not match their table's header, and of
 * the findings on forms that gave no data. Both tests build the input structures in memory, call
 * the text functions with "\n" as the line end, and cut the part about their one form out of the
 * text. The expected strings are therefore exact report wording, and a change to the phrasing,
 * quotes or cut lengths has to be made here too.
 */
#include "app/fit_check.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zorva {
namespace {

// Where a form whose labels come as `labels` (each a value and a count of fields) parts from
// `header`, in the words of the report; "fits" where it does not.
std::string compared(const FormRow& header, const std::vector<std::pair<CellValue, int>>& labels) {
  const HeaderLabels runs = header_labels(header);
  LabelComparison comparison(runs);
  // One call covers a whole repeated row, so a count of 1'000'000 costs one step here and not a
  // million.
  for (const auto& [label, count] : labels) comparison.label(label, count);
  const auto misfit = comparison.misfit();
  // A fit has to return early: without a misfit there is nothing for the report to say about the
  // form.
  if (!misfit) return "fits";
  TableCheck table;
  table.table = "t.csv";
  const FormPath form(std::filesystem::path("form"));
  table.forms.emplace_back(&form, misfit);
  const std::string text = fit_report_text({table}, "\n");
  // Skips the 6 bytes of "form: " and drops the final newline, hence 6 + 1 = 7 off the length. No
  // expected outcome may contain "form: " itself, or rfind would cut there.
  return text.substr(text.rfind("form: ") + 6, text.size() - text.rfind("form: ") - 7);
}

// Fields count from 1, and a differing label takes precedence over a differing count: with "New"
// inserted, the form has 4 fields against 3, yet field 2 is reported. The count is named only when
// the labels agree up to the end of the shorter side.
TEST(FitCheck, WhereAFormFirstPartsFromItsHeader) {
  struct Case {
    const char* what;
    FormRow header;
    std::vector<std::pair<CellValue, int>> labels;
    std::string outcome;
  };
  const Case cases[] = {
      {"the same labels",
       {"ID", "Age", std::int64_t{1}},
       {{"ID", 1}, {"Age", 1}, {"1", 1}},
       "fits"},
      {"by their text: a number and its digits", {std::int64_t{1}}, {{"1", 1}}, "fits"},
      {"an empty label is \"\"", {CellValue{}, "x"}, {{"", 1}, {"x", 1}}, "fits"},
      {"a renamed label",
       {"ID", "Age", "Smoker"},
       {{"ID", 1}, {"Věk", 1}, {"Smoker", 1}},
       "pole 2 je v záhlaví „Age“, ve formuláři „Věk“"},
      {"a field inserted: the first label that differs",
       {"ID", "Age", "Smoker"},
       {{"ID", 1}, {"New", 1}, {"Age", 1}, {"Smoker", 1}},
       "pole 2 je v záhlaví „Age“, ve formuláři „New“"},
      {"one field more",
       {"ID", "Age"},
       {{"ID", 1}, {"Age", 1}, {"Note", 1}},
       "více polí než v záhlaví (3 místo 2)"},
      {"one field fewer",
       {"ID", "Age", "Note"},
       {{"ID", 1}, {"Age", 1}},
       "méně polí než v záhlaví (2 místo 3)"},
      {"no fields at all", {"ID"}, {}, "méně polí než v záhlaví (0 místo 1)"},
      {"a repeated row against the same labels one by one",
       {"L", "L", "L", "M"},
       {{"L", 3}, {"M", 1}},
       "fits"},
      {"labels one by one against a repeated row", {"L", "L", "L"}, {{"L", 1}, {"L", 2}}, "fits"},
      {"a repeated row that runs past its header's",
       {"L", "L", "M"},
       {{"L", 3}},
       "pole 3 je v záhlaví „M“, ve formuláři „L“"},
      {"a repeated row longer than the header",
       {"L", "L"},
       {{"L", 1'000'000}},
       "více polí než v záhlaví (1000000 místo 2)"},
      {"a line break in a label is escaped",
       {"a\nb"},
       {{"a b", 1}},
       "pole 1 je v záhlaví „a\\nb“, ve formuláři „a b“"},
      // A header's label of megabytes is held by its length and digests, never whole.
      {"the same label of a megabyte",
       {std::string(1 << 20, 'a')},
       {{std::string(1 << 20, 'a'), 1}},
       "fits"},
      {"a label of a megabyte that differs at its last character",
       {std::string(1 << 20, 'a')},
       {{std::string((1 << 20) - 1, 'a') + "b", 1}},
       "pole 1 je v záhlaví „" + std::string(200, 'a') + "…“, ve formuláři „" +
           std::string(200, 'a') + "…“"},
      {"a label past 200 bytes is cut",
       {"x"},
       {{std::string(300, 'y'), 1}},
       "pole 1 je v záhlaví „x“, ve formuláři „" + std::string(200, 'y') + "…“"},
  };
  for (const Case& c : cases) EXPECT_EQ(compared(c.header, c.labels), c.outcome) << c.what;
}

// A form without "data" is named with the sheets it has: a file of many sheets with the first
// few and how many more.
TEST(FitCheck, UnusedFormsShowTheirSheets) {
  const auto shown = [](std::uint64_t count) {
    platform::SheetNames sheets;
    for (std::uint64_t i = 0; i < count; ++i) sheets.add("L" + std::to_string(i + 1));
    Findings findings;
    const FormPath form(std::filesystem::path("f.xlsx"));
    // The finding holds a pointer to the form, so the form must live until the text is made.
    findings.unused.push_back({&form, sheets});
    const std::string text = findings_text(findings, "\n");
    // "f.xlsx: " is 8 bytes, and the ninth taken off is the closing newline.
    return text.substr(text.find("f.xlsx: ") + 8, text.size() - text.find("f.xlsx: ") - 9);
  };
  EXPECT_EQ(shown(0), "nemá žádný list");
  EXPECT_EQ(shown(1), "list „L1“");
  EXPECT_EQ(shown(2), "listy „L1“, „L2“");
  // Five names are shown and the rest counted: 8 - 5 = 3.
  EXPECT_EQ(shown(8), "listy „L1“, „L2“, „L3“, „L4“, „L5“ a dalších 3");
  // Without findings the text is empty, with no headings left standing.
  EXPECT_EQ(findings_text(Findings{}, "\n"), "");
}

}  // namespace
}  // namespace zorva
