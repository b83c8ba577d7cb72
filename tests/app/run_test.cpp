// The built program, run in temporary trees of forms. With ZORVA_WINDOWS_EXE naming the Windows
// build, the same runs go through Wine, where paths show as Z:\... and console lines and
// info.txt end with CR LF.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/failure_words.h"
#include "app/run.h"
#include "app/summary.h"
#include "platform/os/read_ahead.h"
#include "support/package_builder.h"
#include "support/run_program.h"
#include "support/temp_tree.h"
#include "support/zip_builder.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

const char* const windows_exe = std::getenv("ZORVA_WINDOWS_EXE");
const bool windows = windows_exe != nullptr && *windows_exe != '\0';

const std::string bom = "\xEF\xBB\xBF";

// Console text with the line ends of the platform.
std::string console(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n' && windows) out += '\r';
    out += ch;
  }
  return out;
}

const std::string closing =
    console("\nAgregace ZORVA byla uspesna!\nPro ukonceni stistknete klavesu ENTER");

// The console's line before the closing lines when kontrola.txt names forms or files.
std::string notice(int named) {
  return console("Pozor: formulare a soubory, ktere je treba zkontrolovat: " +
                 std::to_string(named) + " (viz kontrola.txt)\n");
}

// The first line of kontrola.txt where it names files, and the empty line after it.
std::string summary_line(int named) {
  return "Formuláře a soubory, které je třeba zkontrolovat: " + std::to_string(named) + "\n\n";
}

// A section of kontrola.txt after the forms that do not fit: an empty line, the title with the
// count, a line each.
const std::string unused_title =
    "Formuláře bez listu „data“, z nichž se nic nepřevzalo (list se musí jmenovat přesně „data“)";
const std::string near_miss_title =
    "Soubory, které vypadají jako formuláře, ale jejich jméno neodpovídá pravidlu (nebyly "
    "přečteny ani započteny; jméno má začínat typem a pomlčkou, např. 01-, a končit .xlsx, "
    ".xlsm nebo .ods)";
const std::string duplicate_title =
    "Záznamy shodné s dřívějším záznamem téže tabulky (nejspíš kopie formuláře)";
const std::string b1_title =
    "Hodnoty v buňce B1, které tabulka nedostane (záznam sešitu začíná buňkou A1; kód pacienta "
    "patří do pozdějšího řádku)";
std::string section(const std::string& title, const std::vector<std::string>& lines) {
  std::string text = "\n" + title + ": " + std::to_string(lines.size()) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// What standard error shows for a run that failed at forms, each given by its "Chyba: " line:
// the first, that the rest are only checked, the others, and their count.
std::string failure_lines(const std::vector<std::string>& lines) {
  std::string text = lines.front() + "\n" +
                     "Dalsi formulare se uz jen kontroluji: tabulky v teto slozce zustavaji "
                     "neuplne a nesmi se pouzit.\n";
  for (std::size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
  text +=
      "Formulare, ktere nelze precist: " + std::to_string(lines.size()) + " (viz kontrola.txt)\n";
  return console(text);
}

// AddressSanitizer and ThreadSanitizer keep memory and descriptors of their own: under them no
// limit of either is set, and no peak of memory measured.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORVA_SANITIZER_KEEPS_MEMORY 1
#endif

const std::string xlsx_header =
    "ID,Age,Smoker,Weight,Visit,Stamp,Time,Elapsed,Share,Fee,Sum,Joined,Comma,Quote,Lines,Czech,"
    "Missing,Negative,Small,Flag,Label only\r\n";
const std::string ods_header =
    "ID,Age,Smoker,Weight,Visit,Stamp,Time,Elapsed,Share,Fee,Sum,Joined,Comma,Quote,Lines,Czech,"
    "Missing,Negative,Small,Flag,Label only,,After gap\r\n";
const std::string values =
    "42,1 - daily,72.5,2023-03-15,2023-03-15 10:20:30,10:30:00,\"1 day, 6:15:00\",0.125,1250.5,3,"
    "ab,\"a, b\",\"He said \"\"hi\"\"\",\"first\nsecond\",Příliš žluťoučký kůň,None - x,-3,1e-05,0";
const std::string xlsx_body = "ID," + values + ",\r\n";
const std::string ods_body = "F-17," + values + ",,gap,7\r\n";

// Whether `folder` holds a file in part of the name `name` (written under, by any run).
bool has_part(const fs::path& folder, std::string_view name) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(std::string(name) + ".") && file.ends_with(".part")) return true;
  }
  return false;
}

// A file's bytes, or "" where there is none.
std::string file_or_none(const fs::path& path) {
  return fs::exists(path) ? read_bytes(path) : "";
}

std::string fixture(std::string_view program, std::string_view name) {
  return read_bytes(test::test_data() / program / name);
}

// A path as the progress line shows it; `escaped` is the path with its non-ASCII bytes already
// escaped. Wine shows the Linux root as drive Z:, and each backslash is doubled.
std::string shown_text(std::string_view escaped) {
  std::string literal = "b'";
  if (windows) literal += "Z:";
  for (char ch : escaped) {
    if (ch == '/' && windows)
      literal += "\\\\";
    else
      literal += ch;
  }
  return literal + "'";
}
std::string shown(const fs::path& path) {
  return shown_text(path.string());
}

// The line on standard error for a failure of this cause at this file (shown as a progress line
// shows it), or of the run itself: the cause told in Czech, then as it is.
std::string chyba(const fs::path& file, Failure kind, std::string_view cause) {
  return "Chyba: " + shown(file) + ": " + told_cause(kind, cause);
}
std::string chyba(Failure kind, std::string_view cause) {
  return "Chyba: " + told_cause(kind, cause);
}

// A path as kontrola.txt writes it: as text, with the folder separator of the platform.
const std::string sep = windows ? "\\" : "/";
std::string text_of(const fs::path& path) {
  std::string text = windows ? "Z:" : "";
  for (char ch : path.string()) text += ch == '/' ? sep : std::string(1, ch);
  return text;
}

std::string progress(const fs::path& path) {
  return console(shown(path) + "\n");
}

std::string summary(int found, int used, const std::map<std::string, int>& counts) {
  PrefixTypes types = make_prefix_types();
  for (const auto& [key, count] : counts) types.at(key).count = count;
  return summary_text({found, used}, types, windows ? "\r\n" : "\n");
}

// The signals a user ends a run with; Wine turns SIGINT into the console's Ctrl+C event, and
// takes no other.
std::vector<int> ending_signals() {
  return windows ? std::vector<int>{SIGINT} : std::vector<int>{SIGTERM, SIGHUP, SIGINT};
}

class Run : public testing::Test {
 protected:
  // The program as a user starts it: natively, or the Windows build under Wine.
  static std::vector<std::string> program() {
    return windows ? std::vector<std::string>{"wine", windows_exe}
                   : std::vector<std::string>{ZORVA_EXE};
  }
  // `count` copies of the LibreOffice form in the folder `f`, enough that a signal comes while
  // they are read.
  void copies_of_a_form(int count) {
    for (int i = 0; i < count; ++i)
      write_bytes(root() / "f" / ("01-" + std::to_string(i) + ".xlsx"),
                  fixture("libreoffice", "form.xlsx"));
  }
  test::ProgramResult run(std::string_view input = "\n", bool unprivileged = false) {
    if (windows) return test::run_program({"wine", windows_exe}, root(), input);
    return test::run_program({ZORVA_EXE}, root(), input, unprivileged);
  }
  // Natively, with its data (heap) limited to this many MiB, so that a form that costs more
  // ends the run with "out of memory"; as run() elsewhere. Under a sanitizer the limit is left
  // out.
  test::ProgramResult run_in_mib(int mib) {
#if !defined(ZORVA_SANITIZER_KEEPS_MEMORY)
    if (!windows)
      return test::run_program({"prlimit", "--data=" + std::to_string(mib << 20), ZORVA_EXE},
                               root(), "\n");
#endif
    (void)mib;
    return run();
  }
  const fs::path& root() const {
    return dir_.path();
  }
  fs::path out() const {
    return root() / ("zorva-agregace-" + test::today_text());
  }
  // What the seam counts in a successful run over `forms` forms in `folders` folders, under its
  // `fault` (none: ""), the table checked first.
  struct Counted {
    unsigned writes = 0, stats = 0, reads = 0, opens = 0;
  };
  Counted counted_run(int forms, int folders, const std::string& fault) {
    for (int i = 0; i < forms; ++i) {
      fs::path folder = root() / "d";
      folder += std::to_string(i % folders);
      write_bytes(folder / ("01-" + std::to_string(i) + ".xlsx"),
                  fixture("libreoffice", "form.xlsx"));
    }
    const fs::path count = root().parent_path() / (root().filename().string() + "-count");
    const auto result = test::run_program(
        {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_FAULT=" + fault,
         "ZORVA_COUNT=" + count.string(), "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
        root(), "\n");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::string table = bom + xlsx_header;
    for (int i = 0; i < forms; ++i) table += xlsx_body;
    EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), table);
    const std::string text = read_bytes(count);
    fs::remove(count);
    Counted counted;
    EXPECT_EQ(std::sscanf(text.c_str(), "writes %u stats %u reads %u opens %u", &counted.writes,
                          &counted.stats, &counted.reads, &counted.opens),
              4)
        << text;
    return counted;
  }

 private:
  test::TempDir dir_;
};

TEST_F(Run, WholeTree) {
  // One form a folder, so that the walk order is the same on every file system.
  const fs::path czech = root() / "Příloha";
  const fs::path sub = czech / "sub";
  const fs::path deeper = sub / "deeper";
  write_bytes(root() / "01-first.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "01.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "~$01-first.xlsx", "lock");
  write_bytes(root() / "notes.txt", "not a form");
  write_bytes(czech / "02A-a.xlsx", fixture("gnumeric", "form.xlsx"));
  write_bytes(sub / "01-second.ods", fixture("gnumeric", "form.ods"));
  write_bytes(sub / "05-unknown.xlsx", "not read");
  write_bytes(deeper / "02a-b.ods", fixture("libreoffice", "form.ods"));
  write_bytes(deeper / "d2" / "03-nodata.xlsx", fixture("libreoffice", "no-data.xlsx"));
  write_bytes(deeper / "d2" / "d3" / "03-withdata.xlsx", fixture("libreoffice", "form.xlsx"));
  // A link to a folder is not entered: deeper's forms are read once.
  fs::create_directory_symlink(deeper, czech / "linked");

  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  // Czech letters of the path show as the escapes of their UTF-8 bytes.
  const std::string base = root().string() + "/P\\xc5\\x99\\xc3\\xadloha";
  EXPECT_EQ(result.out,
            progress(root() / "01-first.xlsx") +
                console(shown_text(base + "/sub/01-second.ods") + "\n" +
                        shown_text(base + "/02A-a.xlsx") + "\n" +
                        shown_text(base + "/sub/deeper/02a-b.ods") + "\n" +
                        shown_text(base + "/sub/deeper/d2/03-nodata.xlsx") + "\n" +
                        shown_text(base + "/sub/deeper/d2/d3/03-withdata.xlsx") + "\n") +
                notice(windows ? 6 : 5) + closing);
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body + ods_body);
  // The OpenDocument form of group 01 has two labels more; group 03 has no header record.
  const std::string czech_text = text_of(czech);
  // Where 02a-agregace.csv names 02A-agregace.csv (Windows), group 02a's form is held against
  // the header record in that file, 02A's, and has two fields more.
  const std::string shared_table =
      windows ? "Tabulka 02A-agregace.csv, záhlaví ze souboru " + czech_text + sep +
                    "02A-a.xlsx:\n" + czech_text + sep + "sub" + sep + "deeper" + sep +
                    "02a-b.ods: více polí než v záhlaví (23 místo 21)\n\n"
              : "";
  EXPECT_EQ(
      read_bytes(out() / "kontrola.txt"),
      bom +
          console(
              summary_line(windows ? 6 : 5) +
              "Formuláře, které neodpovídají záhlaví své tabulky: " +
              std::string(windows ? "3" : "2") +
              "\n\nTabulka 01-agregace.csv, záhlaví ze souboru " +
              text_of(root() / "01-first.xlsx") + ":\n" + czech_text + sep + "sub" + sep +
              "01-second.ods: více polí než v záhlaví (23 místo 21)\n\n" + shared_table +
              "Tabulka 03-agregace.csv je bez záhlaví: soubor " + czech_text + sep + "sub" + sep +
              "deeper" + sep + "d2" + sep +
              "03-nodata.xlsx, první ve skupině, nemá list „data“. Formuláře, jejichž "
              "záznamy jsou proto bez popisků:\n" +
              czech_text + sep + "sub" + sep + "deeper" + sep + "d2" + sep + "d3" + sep +
              "03-withdata.xlsx\n" +
              // The workbook fixtures keep "F-17" in B1, which no record takes.
              section(unused_title, {text_of(deeper / "d2" / "03-nodata.xlsx") + ": list „Data“"}) +
              section(b1_title,
                      {"01-agregace.csv: " + text_of(root() / "01-first.xlsx") + ": „F-17“",
                       "02A-agregace.csv: " + text_of(czech / "02A-a.xlsx") + ": „F-17“",
                       "03-agregace.csv: " + text_of(deeper / "d2" / "d3" / "03-withdata.xlsx") +
                           ": „F-17“"})));
  if (windows) {
    // 02a-agregace.csv names 02A-agregace.csv: group 02a's record follows group 02A's.
    EXPECT_EQ(read_bytes(out() / "02A-agregace.csv"), bom + xlsx_header + xlsx_body + ods_body);
  } else {
    EXPECT_EQ(read_bytes(out() / "02A-agregace.csv"), bom + xlsx_header + xlsx_body);
    EXPECT_EQ(read_bytes(out() / "02a-agregace.csv"), bom + ods_header + ods_body);
  }
  // The group's first file has no sheet "data": no header record.
  EXPECT_EQ(read_bytes(out() / "03-agregace.csv"), bom + xlsx_body);
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(6, 5, {{"01", 2}, {"02a", 2}, {"03", 1}}));
  EXPECT_EQ(read_bytes(out() / "info.txt"),
            console("Bylo nalezeno celkem 6 cílových souborů, přičemž pro agregaci bylo použito "
                    "5 z nich.\n"
                    "\n"
                    "Souhrnné počty dle jednotlivých typů formulářů:\n"
                    "Typ formuláře: 00-formular-necpal: 0\n"
                    "Typ formuláře: 01-formular-indikacni-dotaznik: 2\n"
                    "Typ formuláře: 02A-formular-zaznam-intervence: 2\n"
                    "Typ formuláře: 02B-formular-ipos-pro-pacienty: 0\n"
                    "Typ formuláře: 02C-formular-ipos-pro-personal: 0\n"
                    "Typ formuláře: 03-formular-ukonceni-intervence: 1\n"
                    "Typ formuláře: 04-formular-VOC: 0\n"));
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(out()))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  std::vector<std::string> expected{"01-agregace.csv", "02A-agregace.csv", "02a-agregace.csv",
                                    "03-agregace.csv", "agregace.xlsx",    "info.txt",
                                    "kontrola.txt"};
  if (windows) expected.erase(expected.begin() + 2);
  EXPECT_EQ(written, expected);
}

// A workbook of these labels in column A, each after the first with `value` in B; B1 holds
// `b1` (empty: nothing, as a template whose record begins with A1 keeps it).
std::string labelled_workbook(const std::vector<std::string>& labels, std::string_view value = "1",
                              std::string_view b1 = {}) {
  std::string sheet;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string r = std::to_string(i + 1);
    const std::string b = i == 0 ? std::string(b1) : std::string(value);
    sheet +=
        "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + labels[i] +
        "</t></is></c>" +
        (b.empty() ? "" : "<c r=\"B" + r + "\" t=\"inlineStr\"><is><t>" + b + "</t></is></c>") +
        "</row>";
  }
  return test::make_workbook(sheet);
}

// `count` forms of the type `prefix` whose one text is 5,000 letters drawn at random, each its
// own: texts that deflate to most of their size.
void write_forms_of_letters(const fs::path& root, const std::string& prefix, int count) {
  std::uint32_t state = 1;
  for (int form = 0; form < count; ++form) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
      state = state * 1'103'515'245u + 12'345u;
      text += static_cast<char>('a' + (state >> 16) % 26);
    }
    write_bytes(root / (prefix + "-" + std::to_string(form) + ".xlsx"),
                labelled_workbook({"ID", "Text"}, text));
  }
}

// The labels of the LibreOffice and Gnumeric workbook fixtures.
std::vector<std::string> fixture_labels() {
  std::vector<std::string> labels;
  std::string_view rest(xlsx_header.data(), xlsx_header.size() - 2);
  for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;
       rest.remove_prefix(comma + 1))
    labels.emplace_back(rest.substr(0, comma));
  labels.emplace_back(rest);
  return labels;
}

// What tests/support/check_workbook.py says of the workbook beside the tables in `folder`.
test::ProgramResult check_workbook(const fs::path& folder) {
  return test::run_program({"/usr/bin/python3", ZORVA_TEST_SUPPORT "/check_workbook.py", "."},
                           folder, "");
}

// The workbook beside the tables holds every table as a sheet, field for field as its CSV file
// holds it, each cell typed by the kind its form's cell had: numbers, dates and times typed,
// codes and texts that look like formulas as text. Two runs write the same bytes; the Windows
// build writes the bytes the native one does.
TEST_F(Run, TheWorkbookHoldsEveryTableTypedAsItsCsv) {
  const std::string_view forms[][2] = {{"libreoffice", "form.xlsx"},  {"libreoffice", "form.ods"},
                                       {"gnumeric", "form.xlsx"},     {"gnumeric", "form.ods"},
                                       {"openpyxl", "form.xlsx"},     {"openpyxl", "blank.xlsx"},
                                       {"libreoffice", "older.xlsx"}, {"libreoffice", "blank.ods"}};
  fs::path folder = root();
  for (const auto& [program, name] : forms) {
    folder /= "s";
    const std::string prefix = name.ends_with(".ods") ? "02A-" : "01-";
    write_bytes(folder / (prefix + std::string(program) + "-" + std::string(name)),
                fixture(program, name));
  }
  std::vector<std::string> labels = fixture_labels();
  write_bytes(folder / "s" / "03-kody.xlsx", labelled_workbook(labels, "000123"));
  write_bytes(folder / "s" / "s" / "03-vzorec.xlsx", labelled_workbook(labels, "=1+2"));
  auto result = run();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const auto rows = test::run_program(
      {"/usr/bin/python3", ZORVA_TEST_SUPPORT "/check_workbook.py", "--rows", "agregace.xlsx"},
      out(), "");
  for (const std::string cell :
       {"\tn:42\ts:'1 - daily'\tn:72.5\td:2023-03-15\td:2023-03-15 10:20:30\td:10:30:00\t"
        "s:'1 day, 6:15:00'\tn:0.125",
        "\ts:'000123'\t", "\ts:'=1+2'\t"})
    EXPECT_NE(rows.out.find(cell), std::string::npos) << cell << "\n" << rows.out;
  const std::string workbook = read_bytes(out() / "agregace.xlsx");
  result = run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(read_bytes(out() / "agregace.xlsx"), workbook) << "a second run writes other bytes";
  if (windows) {
    // The native build on the same tree (one form a folder, so that the order is the same): its
    // paths differ (Z:\...), its workbook not.
    const auto native = test::run_program({ZORVA_EXE}, root(), "\n");
    EXPECT_EQ(native.exit_status, 0) << native.err;
    EXPECT_EQ(read_bytes(out() / "agregace.xlsx"), workbook) << "the builds write other bytes";
  }
  // With the example forms too: every sheet its table's.
  for (const fs::path& example : fs::recursive_directory_iterator(ZORVA_EXAMPLE_FORMS))
    if (fs::is_regular_file(example))
      write_bytes(root() / "examples" / fs::relative(example, ZORVA_EXAMPLE_FORMS),
                  read_bytes(example));
  result = run();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const auto checked = check_workbook(out());
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_TRUE(checked.out.starts_with("workbook agrees: ")) << checked.out;
  EXPECT_NE(checked.out.find("kinds (-dns)"), std::string::npos) << checked.out;
}

// The corpus's real forms of many writers (their first sheet renamed "data"): each sheet of the
// workbook is its table's, field for field and typed; what Excel cannot hold is named.
TEST_F(Run, TheWorkbookOfRealFormsOfManyWritersIsTheirTables) {
  const fs::path corpus = test::corpus();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const char* const prefixes[] = {"00", "01", "02A", "02B", "02C", "03", "04"};
  int n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "renamed")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    write_bytes(root() / std::to_string(n % 10) /
                    (std::string(prefixes[n % 7]) + "-" + std::to_string(n) + "-" + name),
                read_bytes(entry.path()));
    ++n;
  }
  ASSERT_GT(n, 50);
  const auto result = run();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const auto checked = check_workbook(out());
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_TRUE(checked.out.starts_with("workbook agrees: 7 sheets,")) << checked.out;
  EXPECT_NE(checked.out.find("kinds (-dns)"), std::string::npos) << checked.out;
  // A record past a sheet's columns is named: one such form in the corpus.
  EXPECT_EQ(checked.out.find(", 0 cut"), std::string::npos) << checked.out;
  EXPECT_NE(read_bytes(out() / "kontrola.txt").find("v sešitu chybí posledních"),
            std::string::npos);
}

// Excel's limits in a real run: a text past a cell's 32,767 characters and fields past a sheet's
// 16,384 columns. The table holds them whole; the workbook holds what fits, and kontrola.txt names
// the form and the field.
TEST_F(Run, WhatTheWorkbookCannotHoldIsNamed) {
  const fs::path long_text = root() / "01-a.xlsx", many = root() / "s" / "03-b.xlsx";
  write_bytes(long_text, labelled_workbook({"ID", "Pozn", "Jiné"}, std::string(40'000, 'x')));
  std::vector<std::string> labels;
  for (int i = 0; i < 16'390; ++i) labels.push_back(std::to_string(i) + "L");
  write_bytes(many, labelled_workbook(labels, "1"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, progress(long_text) + progress(many) + notice(2) + closing);
  EXPECT_NE(read_bytes(out() / "01-agregace.csv").find(std::string(40'000, 'x')),
            std::string::npos);
  const std::string report = read_bytes(out() / "kontrola.txt");
  EXPECT_NE(report.find(console("Záznamy, které se do sešitu agregace.xlsx nevešly celé")),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(console("01-agregace.csv: " + text_of(long_text) +
                                ": pole 2 je v sešitu zkrácené\n")),
            std::string::npos)
      << report;
  // The header record and the form's record alike: 16,390 fields, 6 past the last column.
  EXPECT_NE(report.find(console("03-agregace.csv: " + text_of(many) +
                                ": v sešitu chybí posledních 6 polí\n")),
            std::string::npos)
      << report;
  const auto rows = test::run_program(
      {"/usr/bin/python3", ZORVA_TEST_SUPPORT "/check_workbook.py", "--rows", "agregace.xlsx"},
      out(), "");
  EXPECT_EQ(rows.exit_status, 0) << rows.err;
  std::string cut_cell = "\ts:'";
  cut_cell.append(32'767, 'x');
  cut_cell += "'\t";
  EXPECT_NE(rows.out.find(cut_cell), std::string::npos);
  EXPECT_EQ(rows.out.find(std::string(32'768, 'x')), std::string::npos);
}

// Forms filled on older or newer templates: each one whose labels do not match its table's
// header is named in kontrola.txt with where it first differs; the tables, info.txt and the
// progress lines are what they were.
TEST_F(Run, FormsThatDoNotFitTheirTableAreNamed) {
  std::vector<std::string> more = fixture_labels(), renamed = more, fewer = more;
  more.push_back("Poznámka");
  renamed[1] = "Věk";
  fewer.pop_back();
  // One form a folder, each folder inside the one before, so that the walk order is the same on
  // every file system.
  std::vector<fs::path> folders{root()};
  for (int i = 0; i < 7; ++i) folders.push_back(folders.back() / "s");
  const fs::path a = folders[0] / "01-a.xlsx", b = folders[1] / "01-b.xlsx",
                 c = folders[2] / "01-c.xlsx", d = folders[3] / "01-d.xlsx",
                 e = folders[4] / "01-e.xlsx", f = folders[5] / "01-f.xlsx",
                 g = folders[6] / "02B-g.xlsx", h = folders[7] / "02B-h.ods";
  write_bytes(a, fixture("libreoffice", "form.xlsx"));
  write_bytes(b, fixture("gnumeric", "form.xlsx"));  // fits
  write_bytes(c, labelled_workbook(more));
  write_bytes(d, labelled_workbook(renamed));
  write_bytes(e, labelled_workbook(fewer));
  write_bytes(f, fixture("libreoffice", "no-data.xlsx"));  // no row: not compared
  write_bytes(g, fixture("gnumeric", "no-data.xlsx"));     // the table gets no header record
  write_bytes(h, fixture("libreoffice", "form.ods"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  std::string lines;
  for (const fs::path& form : {a, b, c, d, e, f, g, h}) lines += progress(form);
  // Form b is named twice (a copy, and a value in B1): a file, counted once.
  EXPECT_EQ(result.out, lines + notice(8) + closing);
  EXPECT_EQ(
      read_bytes(out() / "kontrola.txt"),
      bom + console(summary_line(8) +
                    "Formuláře, které neodpovídají záhlaví své tabulky: 4\n"
                    "\n"
                    "Tabulka 01-agregace.csv, záhlaví ze souboru " +
                    text_of(a) + ":\n" + text_of(c) + ": více polí než v záhlaví (22 místo 21)\n" +
                    text_of(d) + ": pole 2 je v záhlaví „Age“, ve formuláři „Věk“\n" + text_of(e) +
                    ": méně polí než v záhlaví (20 místo 21)\n"
                    "\n"
                    "Tabulka 02B-agregace.csv je bez záhlaví: soubor " +
                    text_of(g) +
                    ", první ve skupině, nemá list „data“. Formuláře, jejichž záznamy jsou proto "
                    "bez popisků:\n" +
                    text_of(h) + "\n" +
                    section(unused_title,
                            {text_of(f) + ": list „Data“", text_of(g) + ": list „Data“"}) +
                    section(duplicate_title, {"01-agregace.csv: " + text_of(b) +
                                              " má stejný záznam jako " + text_of(a)}) +
                    section(b1_title, {"01-agregace.csv: " + text_of(a) + ": „F-17“",
                                       "01-agregace.csv: " + text_of(b) + ": „F-17“"})));
  EXPECT_EQ(read_bytes(out() / "02B-agregace.csv"), bom + ods_body);
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(8, 6, {{"01", 5}, {"02b", 1}}));
}

// A stray form of an older template as the group's first sets the table's header: the good forms,
// which agree with one another, are then the ones that do not fit. kontrola.txt says first that
// the header form is the odd one, then names the forms as before; where as many fit the header
// as part from it alike, nothing is said of the header.
TEST_F(Run, AnOddHeaderFormIsNamedAsTheOddOne) {
  // The group's first form is of the older template, as openpyxl writes it; the good forms after
  // it are of three writers.
  const fs::path old_form = root() / "01-stary.xlsx";
  write_bytes(old_form, fixture("openpyxl", "older.xlsx"));
  const char* const writers[] = {"libreoffice", "gnumeric", "openpyxl"};
  for (int i = 0; i < 3; ++i)
    write_bytes(root() / "sub" / ("01-" + std::to_string(i) + ".xlsx"),
                fixture(writers[i], "form.xlsx"));
  const std::string odd_line =
      "Tabulka 01-agregace.csv: záhlaví tabulky je nejspíš ze starší "
      "nebo jiné šablony: " +
      text_of(old_form) + "; dejte ho mimo složku a spusťte agregaci znovu";
  auto result = run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string report = read_bytes(out() / "kontrola.txt");
  const std::size_t first_section = report.find(console("\n\n")) + (windows ? 4 : 2);
  EXPECT_EQ(report.substr(first_section, odd_line.size()), odd_line) << report;
  EXPECT_NE(report.find("pole 2 je v záhlaví „Věk“, ve formuláři „Age“"), std::string::npos);
  // The table itself is as it was: its header from the older form.
  EXPECT_TRUE(read_bytes(out() / "01-agregace.csv").starts_with(bom + "ID,Věk,"));
  // One good form against the older header: one fits (LibreOffice's form of the older template),
  // one parts from it; no odd one.
  fs::remove(root() / "sub" / "01-1.xlsx");
  fs::remove(root() / "sub" / "01-2.xlsx");
  write_bytes(root() / "sub" / "01-9.xlsx", fixture("libreoffice", "older.xlsx"));
  result = run();
  report = read_bytes(out() / "kontrola.txt");
  EXPECT_EQ(report.find("záhlaví tabulky je nejspíš"), std::string::npos) << report;
  EXPECT_NE(report.find("pole 2 je v záhlaví „Věk“"), std::string::npos) << report;
}

// What a coordinator must look at beside the forms that do not fit: a form without "data" (its
// sheets named), files named almost as forms (not read, not counted), a copied form, a value in
// B1 that no record takes. Lock files and earlier tables are never named.
TEST_F(Run, KontrolaNamesWhatTheCoordinatorMustLookAt) {
  std::vector<fs::path> folders{root()};
  for (int i = 0; i < 7; ++i) folders.push_back(folders.back() / "s");
  const fs::path a = folders[0] / "01-a.xlsx", copy = folders[1] / "01-a - kopie.xlsx",
                 c = folders[2] / "01-c.xlsx", d = folders[3] / "02A-d.xlsx",
                 spaced = folders[4] / "01 - indikacni dotaznik 17.xlsx",
                 underscored = folders[5] / "01_indikacni_dotaznik_18.xlsx",
                 upper = folders[6] / "01-indikacni-dotaznik-19.XLSX",
                 legacy = folders[7] / "01-stary.xls";
  write_bytes(a, labelled_workbook(fixture_labels(), "1"));
  write_bytes(copy, labelled_workbook(fixture_labels(), "1"));
  write_bytes(c, labelled_workbook(fixture_labels(), "2", "P-123"));
  write_bytes(d, fixture("gnumeric", "no-data.xlsx"));
  for (const fs::path& file : {spaced, underscored, upper, legacy})
    write_bytes(file, fixture("libreoffice", "form.xlsx"));
  write_bytes(folders[0] / "~$01-a.xlsx", "the lock file of a workbook open in Excel");
  write_bytes(out() / "01-agregace.csv", "an earlier run's table");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            progress(a) + progress(copy) + progress(c) + progress(d) + notice(7) + closing);
  EXPECT_EQ(read_bytes(out() / "kontrola.txt"),
            bom + console(summary_line(7) + "Všechny formuláře odpovídají záhlaví své tabulky.\n" +
                          section(unused_title, {text_of(d) + ": list „Data“"}) +
                          section(near_miss_title, {text_of(spaced), text_of(underscored),
                                                    text_of(upper), text_of(legacy)}) +
                          section(duplicate_title, {"01-agregace.csv: " + text_of(copy) +
                                                    " má stejný záznam jako " + text_of(a)}) +
                          section(b1_title, {"01-agregace.csv: " + text_of(c) + ": „P-123“"})));
  // The tables and info.txt are what they would be without these lines.
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(4, 3, {{"01", 3}}));
}

TEST_F(Run, FormsThatAllFitGiveNoConsoleLine) {
  write_bytes(root() / "01-a.xlsx", labelled_workbook(fixture_labels(), "1"));
  write_bytes(root() / "s" / "01-b.xlsx", labelled_workbook(fixture_labels(), "2"));
  write_bytes(root() / "s" / "s" / "02A-c.ods", fixture("libreoffice", "form.ods"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, progress(root() / "01-a.xlsx") + progress(root() / "s" / "01-b.xlsx") +
                            progress(root() / "s" / "s" / "02A-c.ods") + closing);
  EXPECT_EQ(read_bytes(out() / "kontrola.txt"),
            bom + console("Všechny formuláře odpovídají záhlaví své tabulky.\n"));
}

// A tree without forms (the program double-clicked in the downloads folder) still writes the
// summary of zeros, but is never told as all fitting: the console and kontrola.txt ask whether
// the program is in the right folder.
TEST_F(Run, NoFormsStillWritesTheSummary) {
  write_bytes(root() / "readme.txt", "x");
  const auto result = run("");  // standard input at its end: as though Enter was pressed
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            console("Pozor: nebyl nalezen zadny formular; je program ve spravne slozce? (viz "
                    "kontrola.txt)\n") +
                closing);
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(0, 0, {}));
  EXPECT_EQ(read_bytes(out() / "kontrola.txt"),
            bom + console("Nebyl nalezen žádný formulář. Je program ve správné složce? Formuláře "
                          "hledá ve složce, ve které je spuštěn, a v jejích podsložkách; jméno "
                          "formuláře začíná typem a pomlčkou (např. 01-) a končí .xlsx, .xlsm "
                          "nebo .ods.\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 2);
}

// A blank template or a form never filled in yields a record of its first field only: named, as
// is a table an earlier run of the day left that this run did not write (its forms are gone).
// The tables and info.txt are as without these lines.
TEST_F(Run, BlankFormsAndEarlierTablesAreNamed) {
  // The template never filled in, as openpyxl and LibreOffice write it.
  const fs::path filled = root() / "01-a.xlsx", blank = root() / "s" / "01-VZOR.xlsx",
                 blank_ods = root() / "s" / "t" / "01-VZOR.ods";
  write_bytes(filled, fixture("libreoffice", "form.xlsx"));
  write_bytes(blank, fixture("openpyxl", "blank.xlsx"));
  write_bytes(blank_ods, fixture("libreoffice", "blank.ods"));
  fs::create_directory(out());
  write_bytes(out() / "03-agregace.csv", "an earlier run's table");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string report = read_bytes(out() / "kontrola.txt");
  EXPECT_TRUE(report.starts_with(bom + "Formuláře a soubory, které je třeba zkontrolovat: "))
      << report;
  const auto at = [&](std::string_view title) { return report.find(title); };
  EXPECT_NE(at("Formuláře bez vyplněných hodnot"), std::string::npos) << report;
  EXPECT_NE(at(console(text_of(blank) + "\n")), std::string::npos) << report;
  EXPECT_NE(at(console(text_of(blank_ods) + "\n")), std::string::npos) << report;
  EXPECT_NE(at("Tabulky z dřívějšího běhu, které tento běh nepřepsal"), std::string::npos);
  EXPECT_NE(at(console("\n03-agregace.csv\n")), std::string::npos) << report;
  EXPECT_EQ(at(console(text_of(filled) + "\n")), std::string::npos) << "a filled form is no blank";
  EXPECT_EQ(read_bytes(out() / "03-agregace.csv"), "an earlier run's table");
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(3, 3, {{"01", 3}}));
}

TEST_F(Run, GroupWithoutDataSheetsGetsAnEmptyFileAndRowsShowTheirOwnLength) {
  write_bytes(root() / "04-a.xlsx", fixture("gnumeric", "no-data.xlsx"));
  write_bytes(root() / "sub" / "04-b.ods", fixture("gnumeric", "no-data.ods"));
  write_bytes(root() / "00-empty.xlsx", fixture("libreoffice", "empty-a1.xlsx"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_bytes(out() / "04-agregace.csv"), "");
  // An empty header row is an empty line; so is the empty body row.
  EXPECT_EQ(read_bytes(out() / "00-agregace.csv"), bom + "\r\n\r\n");
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(3, 1, {{"00", 1}}));
}

TEST_F(Run, SecondRunTheSameDayReplacesWhatItWrites) {
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  fs::create_directory(out());
  write_bytes(out() / "01-agregace.csv",
              "stale content that is longer than the new one" + std::string(5000, 'x'));
  write_bytes(out() / "02B-agregace.csv", "from an earlier run");
  write_bytes(out() / "info.txt", "old");
  // Tables and reports that runs killed outright left in part, under the names they are written
  // under, an hour ago and more (removed), and one of a run under way now (left to it).
  const auto hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  const std::vector<std::string> left_over = {
      "01-agregace.csv.part", "01-agregace.csv.0123456789abcdef.part",
      "kontrola.txt.fedcba9876543210.part", "agregace.xlsx.0123456789abcdef.part"};
  for (const std::string& name : left_over) {
    write_bytes(out() / name, "a,cut rec");
    fs::last_write_time(out() / name, hours_ago);
  }
  write_bytes(out() / "02B-agregace.csv.00000000ffffffff.part", "a,rec");
  write_bytes(out() / "notes.part", "not ours");
  fs::last_write_time(out() / "notes.part", hours_ago);
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body);
  for (const std::string& name : left_over) EXPECT_FALSE(fs::exists(out() / name)) << name;
  EXPECT_TRUE(fs::exists(out() / "02B-agregace.csv.00000000ffffffff.part"));
  EXPECT_TRUE(fs::exists(out() / "notes.part"));
  EXPECT_EQ(read_bytes(out() / "02B-agregace.csv"), "from an earlier run");
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(1, 1, {{"01", 1}}));
}

TEST_F(Run, GroupsWhoseFilesAreOneFileLoseNoRecords) {
  if (!windows) GTEST_SKIP() << "Linux tells 02A from 02a; Wine's names do not";
  // Where letter case does not tell names apart, 02a-agregace.csv is 02A-agregace.csv.
  write_bytes(root() / "02A-x.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "sub" / "02a-y.ods", fixture("libreoffice", "form.ods"));
  EXPECT_EQ(run().exit_status, 0);
  EXPECT_EQ(read_bytes(out() / "02A-agregace.csv"), bom + xlsx_header + xlsx_body + ods_body);
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(2, 2, {{"02a", 2}}));
  // And one sheet in the workbook, of both groups' records.
  const auto checked = check_workbook(out());
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  EXPECT_TRUE(checked.out.starts_with("workbook agrees: 1 sheets,")) << checked.out;
}

// A link at a table's name to a table this run wrote is no second name of that table: the later
// group's table replaces the link, and no record goes into the earlier table.
TEST_F(Run, ALinkAtATablesNameIsNeverAppendedThrough) {
  if (windows) GTEST_SKIP() << "Wine shows a Linux link to a file as that file";
  write_bytes(root() / "00-x.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "sub" / "01-y.ods", fixture("libreoffice", "form.ods"));
  write_bytes(root() / "02A-x.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "sub" / "02a-y.ods", fixture("libreoffice", "form.ods"));
  fs::create_directory(out());
  fs::create_symlink("00-agregace.csv", out() / "01-agregace.csv");
  fs::create_symlink("02A-agregace.csv", out() / "02a-agregace.csv");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  for (const char* name : {"00-agregace.csv", "02A-agregace.csv"})
    EXPECT_EQ(read_bytes(out() / name), bom + xlsx_header + xlsx_body) << name;
  for (const char* name : {"01-agregace.csv", "02a-agregace.csv"}) {
    EXPECT_FALSE(fs::is_symlink(out() / name)) << name;
    EXPECT_EQ(read_bytes(out() / name), bom + ods_header + ods_body) << name;
  }
}

// Windows' path limit of 260 characters and its clean-up of names ending in a dot or a space
// are no limits of the walk, the reads or the writes.
TEST_F(Run, DeepTreeAndAFolderNameEndingInADot) {
  fs::path deep = root();
  for (int i = 0; deep.string().size() < 320; ++i)
    deep /= "slozka-s-dlouhym-jmenem-" + std::to_string(i);
  const fs::path dotted = deep / "leden.";
  write_bytes(deep / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(dotted / "01-b.xlsx", fixture("libreoffice", "form.xlsx"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  // A copy of one form: the same record twice, and "F-17" in B1 of each (kontrola.txt): two
  // files to look at.
  EXPECT_EQ(result.out,
            progress(deep / "01-a.xlsx") + progress(dotted / "01-b.xlsx") + notice(2) + closing);
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body + xlsx_body);
}

TEST_F(Run, DamagedFormStopsTheRun) {
  write_bytes(root() / "01-good.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "a" / "01-broken.xlsx", "this is no workbook");
  write_bytes(root() / "a" / "b" / "01-never.xlsx", fixture("libreoffice", "form.xlsx"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  const fs::path broken = root() / "a" / "01-broken.xlsx";
  EXPECT_EQ(result.out, progress(root() / "01-good.xlsx") + progress(broken));
  EXPECT_EQ(result.err,
            failure_lines({chyba(broken, Failure::not_a_spreadsheet, "not a zip archive")}));
  // The records written before the failure stay; no summary.
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body);
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
}

// A run that meets a form it cannot read names every such form in one run: it writes no more
// into its tables, which stay as the first failure leaves them, and reads the forms after it
// only to check them; a group's first form that fails is named once.
TEST_F(Run, ARunThatFailsAtFormsNamesEveryOne) {
  const fs::path a = root() / "01-a.xlsx", b = root() / "s" / "01-b.xlsx",
                 x = root() / "s" / "t" / "02A-x.ods", c = root() / "s" / "t" / "u" / "01-c.xlsx",
                 y = root() / "s" / "t" / "u" / "v" / "03-y.xlsx",
                 z = root() / "s" / "t" / "u" / "v" / "w" / "03-z.xlsx";
  for (const fs::path& form : {a, c, z}) write_bytes(form, fixture("libreoffice", "form.xlsx"));
  write_bytes(b, "damaged");
  write_bytes(x, "PK\x03\x04 truncated");
  auto parts = test::stored_parts({.sheet_data = test::row_a1});
  test::part_named(parts, "_rels/.rels").crc = 0x12345678;
  write_bytes(y, test::make_raw_zip(parts));
  // An earlier run's summary and workbook, which must not stand beside tables that are
  // incomplete.
  write_bytes(out() / "info.txt", "nalezeno 3, použito 3");
  write_bytes(out() / "agregace.xlsx", "an earlier run's workbook");
  write_bytes(out() / "kontrola.txt", "Všechny formuláře odpovídají záhlaví své tabulky.");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, progress(a) + progress(b));
  EXPECT_EQ(result.err,
            failure_lines({chyba(b, Failure::not_a_spreadsheet, "not a zip archive"),
                           chyba(x, Failure::not_a_spreadsheet, "not a zip archive"),
                           chyba(y, Failure::damaged, "part _rels/.rels is damaged (CRC error)")}));
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body);
  EXPECT_FALSE(fs::exists(out() / "02A-agregace.csv"));
  EXPECT_FALSE(fs::exists(out() / "03-agregace.csv"));
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
  // Nor a workbook, whose tables are incomplete: an earlier run's is gone too.
  EXPECT_FALSE(fs::exists(out() / "agregace.xlsx"));
  EXPECT_FALSE(has_part(out(), "agregace.xlsx"));
  EXPECT_EQ(
      read_bytes(out() / "kontrola.txt"),
      bom + console("Agregace se nezdařila: tabulky v této složce jsou neúplné a nesmí se "
                    "použít. Opravte nebo odstraňte formuláře níže a spusťte agregaci "
                    "znovu.\n\nFormuláře, které nelze přečíst: 3\n" +
                    text_of(b) +
                    ": soubor není tabulka Excelu ani LibreOffice, nebo je neúplný; vezměte ho ze "
                    "zálohy nebo si ho vyžádejte znovu (not a zip archive)\n" +
                    text_of(x) + ": " +
                    reported_cause(Failure::not_a_spreadsheet, "not a zip archive") + "\n" +
                    text_of(y) +
                    ": formulář je poškozený; otevřete ho v Excelu nebo LibreOffice a uložte "
                    "znovu, nebo ho vezměte ze zálohy (part _rels/.rels is damaged (CRC error))\n" +
                    // What else the run found, before the failure and in the check after it,
                    // is named in the same run: the group's later form is a copy, with a B1.
                    section(duplicate_title, {"01-agregace.csv: " + text_of(c) +
                                              " má stejný záznam jako " + text_of(a)}) +
                    section(b1_title, {"01-agregace.csv: " + text_of(a) + ": „F-17“",
                                       "01-agregace.csv: " + text_of(c) + ": „F-17“"})));
}

// A failed run names everything the coordinator must mend in one go: below the forms that cannot
// be read, the findings before the failure and those of the check after it (a form without
// "data", a file named almost as a form), and those of a group met only in the check: its header
// form of an older template, the forms that part from it, a blank form, a copy. Its table is
// never written.
TEST_F(Run, AFailedRunNamesEveryFindingBelowItsFailures) {
  const fs::path a = root() / "01-a.xlsx", broken = root() / "s" / "01-b.xlsx",
                 no_data = root() / "s" / "t" / "02A-c.xlsx",
                 near_miss = root() / "s" / "01 - d.xlsx", old = root() / "s" / "t" / "03-old.xlsx",
                 e = root() / "s" / "t" / "u" / "03-e.xlsx",
                 f = root() / "s" / "t" / "u" / "v" / "03-f.xlsx",
                 blank = root() / "s" / "t" / "u" / "v" / "w" / "03-g.xlsx",
                 copy = root() / "s" / "t" / "u" / "v" / "w" / "x" / "03-h.xlsx";
  write_bytes(a, labelled_workbook(fixture_labels(), "1"));
  write_bytes(broken, "damaged");
  write_bytes(no_data, fixture("gnumeric", "no-data.xlsx"));
  write_bytes(near_miss, fixture("libreoffice", "form.xlsx"));
  write_bytes(old, fixture("openpyxl", "older.xlsx"));
  write_bytes(e, fixture("libreoffice", "form.xlsx"));
  write_bytes(f, fixture("gnumeric", "form.xlsx"));
  write_bytes(blank, fixture("openpyxl", "blank.xlsx"));
  write_bytes(copy, fixture("libreoffice", "form.xlsx"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            failure_lines({chyba(broken, Failure::not_a_spreadsheet, "not a zip archive")}));
  EXPECT_FALSE(fs::exists(out() / "03-agregace.csv"));
  const std::string report = read_bytes(out() / "kontrola.txt");
  EXPECT_TRUE(report.starts_with(bom + "Agregace se nezdařila")) << report;
  const auto has = [&](const std::string& text) {
    return report.find(console(text)) != std::string::npos;
  };
  EXPECT_TRUE(
      has("Tabulka 03-agregace.csv: záhlaví tabulky je nejspíš ze starší nebo jiné "
          "šablony: " +
          text_of(old) + "; dejte ho mimo složku a spusťte agregaci znovu\n"))
      << report;
  for (const fs::path& form : {e, f, blank})
    EXPECT_TRUE(has(text_of(form) + ": pole 2 je v záhlaví „Věk“, ve formuláři „Age“\n")) << report;
  EXPECT_TRUE(has("03-agregace.csv: " + text_of(copy) + " má stejný záznam jako " + text_of(e)))
      << report;
  EXPECT_TRUE(has("03-agregace.csv: " + text_of(e) + ": „F-17“\n")) << report;
  EXPECT_TRUE(has("Formuláře bez vyplněných hodnot")) << report;
  EXPECT_TRUE(has("\n" + text_of(blank) + "\n")) << report;
  EXPECT_NE(report.find(console(section(unused_title, {text_of(no_data) + ": list „Data“"}))),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(console(section(near_miss_title, {text_of(near_miss)}))), std::string::npos)
      << report;
}

// A group's first form after the failure is checked by its body's reading: one whose labels read
// but whose value is bad is named too.
TEST_F(Run, AFormWhoseValuesCannotBeReadIsNamedThoughItsLabelsRead) {
  const fs::path a = root() / "01-a.xlsx", b = root() / "s" / "02A-b.xlsx";
  write_bytes(a, "damaged");
  write_bytes(b, test::make_workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is>"
                                     "</c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Age"
                                     "</t></is></c><c r=\"B2\"><v>4x</v></c></row>"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(
      result.err,
      failure_lines({chyba(a, Failure::not_a_spreadsheet, "not a zip archive"),
                     chyba(b, Failure::damaged, "sheet \"data\" cell B2: bad number \"4x\"")}));
}

// 42 became 47 after the sheet's CRC was written; the form ends before the sheet does, and the
// sheet is read to its end all the same.
TEST_F(Run, DamageBehindTheLastRowReadStopsTheRun) {
  auto parts = test::stored_parts(
      {.sheet_data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Age</t></is></c>"
                     "<c r=\"B1\"><v>42</v></c></row><row r=\"3\"><c r=\"A3\"><v>1</v></c></row>"});
  test::RawMember& sheet = test::part_named(parts, "xl/worksheets/sheet1.xml");
  sheet.crc = test::crc32_of(sheet.data);
  sheet.data.replace(sheet.data.find("42"), 2, "47");
  write_bytes(root() / "01-damaged.xlsx", test::make_raw_zip(parts));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            failure_lines({chyba(root() / "01-damaged.xlsx", Failure::damaged,
                                 "part xl/worksheets/sheet1.xml is damaged (CRC error)")}));
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
}

// Started by a double-click, the Windows program has a console window of its own, which closes
// when it ends: after a failure it waits for Enter, so that the line can be read. Under Wine a
// terminal of its own is such a console; started through cmd it shares cmd's. A POSIX terminal
// is always the user's own and stays open.
TEST_F(Run, AFailureOnAConsoleOfItsOwnWaitsForEnter) {
  write_bytes(root() / "01-broken.xlsx", "this is no workbook");
  // Its start: Wine's console breaks a line at 80 columns.
  const std::string line =
      chyba(root() / "01-broken.xlsx", Failure::not_a_spreadsheet, "not a zip archive")
          .substr(0, 60);
  struct Case {
    std::string_view how;
    std::vector<std::string> command;
    bool waits;
  };
  std::vector<Case> cases;
  if (windows) {
    cases.push_back({"alone", {"wine", windows_exe}, true});
    std::string exe = std::string("Z:") + windows_exe;  // as cmd takes it
    std::ranges::replace(exe, '/', '\\');
    cases.push_back({"through cmd", {"wine", "cmd", "/c", exe}, false});
  } else {
    cases.push_back({"alone", {ZORVA_EXE}, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const auto result = test::run_on_terminal(c.command, root());
    EXPECT_EQ(result.exit_status, 1);
    const auto at = result.out.find(line);
    ASSERT_NE(at, std::string::npos) << result.out;
    // After all the failure's lines: the count of the forms that cannot be read is the last.
    const auto last = result.out.find("Formulare, ktere nelze precist: 1", at);
    ASSERT_NE(last, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(enter_prompt, last) != std::string::npos, c.waits) << result.out;
  }
}

TEST_F(Run, FailureInAHeaderReadComesBeforeTheGroupsProgressLines) {
  write_bytes(root() / "03-x.ods", "PK\x03\x04 truncated");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(
      result.err,
      failure_lines({chyba(root() / "03-x.ods", Failure::not_a_spreadsheet, "not a zip archive")}));
  EXPECT_EQ(read_bytes(out() / "03-agregace.csv"), "");
}

TEST_F(Run, OutputFolderNameTakenByAFile) {
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(out(), "a plain file");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  const std::string cause = windows ? "no such file or folder" : "Not a directory";
  EXPECT_EQ(result.err, console(chyba(out() / "01-agregace.csv", Failure::cannot_create,
                                      "cannot be created (" + cause + ")") +
                                "\n"));
  EXPECT_EQ(read_bytes(out()), "a plain file");
}

TEST_F(Run, PathsThatAreNotUtf8ShowTheirBytes) {
  if (windows) GTEST_SKIP() << "Windows names are UTF-16";
  write_bytes(root() / "\xff\xfe" / "01-\xe9.xlsx", fixture("libreoffice", "form.xlsx"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out,
            shown_text(root().string() + "/\\xff\\xfe/01-\\xe9.xlsx") + "\n" + notice(1) + closing);
}

// Names in the output folder are replaced by new files, never written through: a link there
// to a form or to a file outside the tree leaves its target as it was.
TEST_F(Run, OutputNamesThatAreLinksAreReplaced) {
  if (windows) GTEST_SKIP() << "Wine shows a Linux link to a file as that file";
  const fs::path form = root() / "00-a.xlsx";
  write_bytes(form, fixture("libreoffice", "form.xlsx"));
  test::TempDir outside;
  write_bytes(outside.path() / "kept.txt", "kept");
  fs::create_directory(out());
  fs::create_symlink(form, out() / "00-agregace.csv");
  fs::create_symlink(outside.path() / "kept.txt", out() / "info.txt");
  fs::create_symlink("/dev/full", out() / "01-agregace.csv");
  write_bytes(root() / "01-b.xlsx", fixture("libreoffice", "form.xlsx"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_bytes(form), fixture("libreoffice", "form.xlsx"));
  EXPECT_EQ(read_bytes(outside.path() / "kept.txt"), "kept");
  for (const char* name : {"00-agregace.csv", "01-agregace.csv", "info.txt"})
    EXPECT_FALSE(fs::is_symlink(out() / name)) << name;
  EXPECT_EQ(read_bytes(out() / "00-agregace.csv"), bom + xlsx_header + xlsx_body);
  EXPECT_EQ(read_bytes(out() / "info.txt"), summary(2, 2, {{"00", 1}, {"01", 1}}));
}

// `zorva-agregace | head`: nobody reads standard output any more. The run ends with the one
// line (no signal ends it unseen), and the table of the group in progress has its header record.
TEST_F(Run, ClosedPipeOnStandardOutputIsTheCleanFailure) {
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  const auto result = windows ? test::run_with_closed_output({"wine", windows_exe}, root())
                              : test::run_with_closed_output({ZORVA_EXE}, root());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            console(chyba(Failure::output_failed, "cannot write to standard output (Broken pipe)") +
                    "\n"));
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header);
}

// A table's name that is a second name of a form (a hard link, as backup and deduplication
// tools make them) is replaced by a new file: the form keeps its bytes.
TEST_F(Run, TableNameThatIsAHardLinkToAFormLeavesTheForm) {
  const fs::path form = root() / "sub" / "00-keep.xlsx";
  write_bytes(form, fixture("libreoffice", "form.xlsx"));
  fs::create_directory(out());
  fs::create_hard_link(form, out() / "00-agregace.csv");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_bytes(form), fixture("libreoffice", "form.xlsx"));
  EXPECT_EQ(fs::hard_link_count(form), 1u);
  EXPECT_EQ(read_bytes(out() / "00-agregace.csv"), bom + xlsx_header + xlsx_body);
}

// The run's tree on a file system of 64 KiB (where the machine lets the tests mount one): the
// second group's table does not fit, the first one's stays complete.
TEST_F(Run, DiskFillingUpWhileATableIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  if (::mount("zorva-test", root().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{root()};
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  // A label of 256 KiB of one letter takes a few hundred bytes in the form; in a subfolder, it
  // is read after the first group.
  const std::string label(256 << 10, 'L');
  write_bytes(root() / "later" / "03-big.xlsx",
              test::make_workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + label +
                                  "</t></is></c></row>"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  const std::string cause = windows ? "the disk is full" : "No space left on device";
  EXPECT_EQ(result.err, console(chyba(out() / "03-agregace.csv", Failure::disk_full,
                                      "cannot be written (" + cause + ")") +
                                "\n"));
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body);
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
}

// A form of a few kilobytes whose one shared text of control characters thousands of cells
// repeat: the table takes it as it is, and the workbook holds each cell within Excel's limit
// (a control character is seven characters there), named in kontrola.txt as cut, in memory that
// does not grow with the row: no row is held whole (a row so held took 700 MiB for this form).
TEST_F(Run, ARowOfARepeatedTextTakesBoundedRoomInTheWorkbook) {
#if defined(ZORVA_SANITIZER_KEEPS_MEMORY)
  GTEST_SKIP() << "the sanitizer keeps memory of its own";
#endif
  if (windows) GTEST_SKIP() << "a memory limit of the Linux process";
  std::string controls;
  for (int i = 0; i < 32'767; ++i) controls += "_x0001_";
  std::string rows;
  for (int i = 1; i <= 3'000; ++i) {
    const std::string r = std::to_string(i);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + r +
            "L</t></is></c><c r=\"B" + r + "\" t=\"s\"><v>0</v></c></row>";
  }
  const fs::path form = root() / "01-a.xlsx";
  write_bytes(form, test::make_workbook(
                        {.sheet_data = rows, .shared_items = "<si><t>" + controls + "</t></si>"}));
  ASSERT_LT(fs::file_size(form), 100u << 10);
  const auto result = run_in_mib(450);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_GT(fs::file_size(out() / "01-agregace.csv"), 2'999u * 32'767u) << "the table whole";
  EXPECT_NE(read_bytes(out() / "kontrola.txt").find("je v sešitu zkrácené"), std::string::npos);
  EXPECT_TRUE(fs::exists(out() / "agregace.xlsx"));
}

// The workbook's rows wait in the temporary folder until it is assembled: a temporary folder that
// fills up fails the run, as a full disk does, and never leaves a workbook cut inside a sheet.
TEST_F(Run, ATemporaryFolderFillingUpLeavesNoCutWorkbook) {
  if (windows) GTEST_SKIP() << "TMPDIR is the Linux program's temporary folder";
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  test::TempDir temporary;
  if (::mount("zorva-test", temporary.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{temporary.path()};
  // Forms of texts that deflate to most of their size: some 100 KB.
  write_forms_of_letters(root(), "01", 30);
  const auto result =
      test::run_program({"env", "TMPDIR=" + temporary.path().string(), ZORVA_EXE}, root(), "\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, chyba(out() / "agregace.xlsx", Failure::disk_full,
                              "cannot be written to the temporary folder (No space left on "
                              "device)") +
                            "\n");
  EXPECT_FALSE(fs::exists(out() / "agregace.xlsx"));
  EXPECT_FALSE(has_part(out(), "agregace.xlsx"));
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
}

// info.txt is written last, and only where kontrola.txt was written whole: its presence means
// the run succeeded. Neither report is ever left cut.
TEST_F(Run, AReportThatCannotBeWrittenLeavesNoInfoTxt) {
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  fs::create_directories(out() / "kontrola.txt");  // a folder of that name: it is no file
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  const std::string cause = windows ? "access denied" : "Is a directory";
  EXPECT_EQ(result.err, console(chyba(out() / "kontrola.txt", Failure::cannot_create,
                                      "cannot be created (" + cause + ")") +
                                "\n"));
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
  EXPECT_FALSE(has_part(out(), "kontrola.txt"));
}

TEST_F(Run, DiskFillingUpWhileKontrolaTxtIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  fs::create_directories(out());
  if (::mount("zorva-test", out().c_str(), "tmpfs", 0, "size=32k") != 0)
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{out()};
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  // 300 files named almost as forms, each a line of some 200 bytes in kontrola.txt.
  for (int i = 0; i < 300; ++i)
    write_bytes(root() / ("01 - " + std::string(180, 'n') + std::to_string(i) + ".xlsx"), "");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  const std::string cause = windows ? "the disk is full" : "No space left on device";
  EXPECT_EQ(result.err, console(chyba(out() / "kontrola.txt", Failure::disk_full,
                                      "cannot be written (" + cause + ")") +
                                "\n"));
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body);
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
  EXPECT_FALSE(fs::exists(out() / "kontrola.txt"));
  EXPECT_FALSE(has_part(out(), "kontrola.txt"));
}

TEST_F(Run, OutputFolderThatCannotBeCreated) {
  if (windows) GTEST_SKIP() << "permissions are POSIX ones";
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  fs::permissions(root(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const auto result = run("\n", true);
  fs::permissions(root(), fs::perms::owner_all);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, chyba(out(), Failure::cannot_create_folder,
                              "cannot create the folder (Permission denied)") +
                            "\n");
}

// A part that inflates to gigabytes ends the run cleanly, in bounded memory.
TEST_F(Run, ZipBombsFailCleanlyInBoundedMemory) {
  for (const test::ZipBomb& bomb : test::sheet_zip_bombs()) {
    SCOPED_TRACE(bomb.name);
    const fs::path form = root() / bomb.name / "01-bomb.xlsx";
    write_bytes(form, test::bomb_workbook(bomb));
    // In 64 MiB of data: a form that needed more would end with "out of memory" instead. (A
    // limit, not the peak the run reports, which counts what the test process held too.)
    const auto result = run_in_mib(64);
    fs::remove_all(root() / bomb.name);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, failure_lines({chyba(form, bomb.kind, bomb.cause)}));
  }
}

// Parts that repeat an entry millions of times from a hundred kilobytes: only what the answer
// needs is kept, however many entries come.
TEST_F(Run, PartsOfMillionsOfEntriesCostLittleMemory) {
  const std::string main_ns(test::main_ns), rels_ns(test::relationships_ns),
      package_ns(test::package_relationships_ns);
  const std::string row_a1(test::row_a1);
  const auto repeated = [](std::string_view entry) {
    std::string block;
    while (block.size() + entry.size() <= (1u << 20)) block += entry;
    return block;
  };
  struct Case {
    std::string name;
    test::RawMember part;
  };
  std::vector<Case> cases;
  // Two million sheets before the one named "data".
  cases.push_back(
      {"sheets", test::deflated_repeat(
                     "xl/workbook.xml",
                     "<workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + rels_ns + "\"><sheets>",
                     repeated("<sheet/>"), 16,
                     "<sheet name=\"data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                     "</workbook>")});
  // A million relationships before the sheet's.
  cases.push_back({"relationships",
                   test::deflated_repeat(
                       "xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + package_ns + "\">",
                       repeated("<Relationship/>"), 15,
                       "<Relationship Id=\"rId1\" Type=\"" + rels_ns +
                           "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>")});
  {
    // 300,000 prefixes, each declared on an element of its own and out of scope at its end.
    std::string sheet = "<worksheet xmlns=\"" + main_ns + "\">";
    for (int i = 0; i < 300'000; ++i) {
      const std::string n = std::to_string(i);
      sheet += "<a xmlns:p" + n + "=\"u" + n + "\"/>";
    }
    sheet += "<sheetData>" + row_a1 + "</sheetData></worksheet>";
    test::RawMember part;
    part.name = "xl/worksheets/sheet1.xml";
    part.data = test::deflated(sheet);
    part.method = 8;
    part.crc = test::crc32_of(sheet);
    part.size = sheet.size();
    cases.push_back({"prefixes", part});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = test::stored_parts({.sheet_data = row_a1});
    test::part_named(parts, c.part.name) = std::move(c.part);
    const fs::path form = root() / c.name / "01-crowded.xlsx";
    write_bytes(form, test::make_raw_zip(parts));
    // Each cost 80 to 260 MiB. The parser's own table of the attribute names it has met stays
    // (300,000 distinct names, some 20 MiB).
    const auto result = run_in_mib(48);
    fs::remove_all(root() / c.name);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
  }
}

// One row of two 200-byte texts repeated 200,000 times: a header and a record of 200,000 fields
// each (40 MB of texts apiece). Written as its fields come, and the header dropped once it is
// written: neither is held twice (that cost some 210 MiB).
TEST_F(Run, ARecordOfManyRepeatedRowsIsNotHeldTwice) {
  const std::string label(200, 'L'), value(200, 'v');
  write_bytes(root() / "00-repeated.ods",
              test::make_opendocument(
                  "<table:table table:name=\"data\"><table:table-row "
                  "table:number-rows-repeated=\"200000\"><table:table-cell><text:p>" +
                  label + "</text:p></table:table-cell><table:table-cell><text:p>" + value +
                  "</text:p></table:table-cell></table:table-row></table:table>"));
  const auto result = run_in_mib(100);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  std::string header = label, record = value;
  for (int i = 1; i < 200'000; ++i) {
    header += "," + label;
    record += "," + value;
  }
  const std::string table = read_bytes(out() / "00-agregace.csv");
  EXPECT_TRUE(table == bom + header + "\r\n" + record + "\r\n") << table.size() << " bytes";
}

// A form of 20 rows whose cells hold sixteen million spaces each (text:s), in texts its body
// does not use (a number cell's text; the labels once they part from the table's header, here
// at the first): read in little memory, no more than one of them built.
TEST_F(Run, SpaceRunsThatAreNotUsedAreNeverBuilt) {
  write_bytes(root() / "00-a.ods", fixture("libreoffice", "form.ods"));
  write_bytes(root() / "sub" / "00-b.ods", test::space_runs_form(20));
  const auto result = run_in_mib(24);  // a cell's text alone is 16 MB
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  const std::string table = read_bytes(out() / "00-agregace.csv");
  EXPECT_TRUE(table.ends_with(ods_body + "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n"));
}

// A folder that cannot be listed for any reason but its permissions or its vanishing (a failing
// disk, a lost network) ends the run with the folder named: passing over it would leave its
// forms out unseen. So does a working folder that cannot be listed at all.
TEST_F(Run, FoldersThatCannotBeListedEndTheRun) {
  if (windows) GTEST_SKIP() << "the errors are injected into the Linux program";
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "sub" / "01-b.xlsx", fixture("libreoffice", "form.xlsx"));
  struct Case {
    std::string fault;
    fs::path folder;
  };
  const Case cases[] = {
      {"open", root() / "sub"},
      {"read", root() / "sub"},
      {"open", root()},
      {"read", root()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault + " " + c.folder.string());
    const auto result = test::run_program(
        {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_FAULT=" + c.fault,
         "ZORVA_FAULT_FOLDER=" + c.folder.filename().string(),
         "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
        root(), "\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        chyba(c.folder, Failure::cannot_list, "cannot be listed (Input/output error)") + "\n");
  }
}

// A form that fails in the middle of a group, however it fails, ends the run at its own progress
// line with its own failure, the records of the forms before it in the table: with the forms
// after it read ahead, as without.
TEST_F(Run, AFormFailingInTheMiddleOfAGroupEndsTheRunThere) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  struct Case {
    std::string fault;  // through the seam, or "" for a damaged file
    Failure kind;
    std::string cause;
  };
  const Case cases[] = {
      {"", Failure::not_a_spreadsheet, "not a zip archive"},
      {"form-gone", Failure::gone, "cannot be opened (No such file or directory)"},
      {"form-read", Failure::cannot_read, "cannot be read (Input/output error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    fs::remove_all(root());
    // A folder's own files come before its subfolders': a, b, c, d in turn.
    const fs::path a = root() / "01-a.xlsx", b = root() / "s" / "01-b.xlsx",
                   c_form = root() / "s" / "t" / "01-c.xlsx",
                   d = root() / "s" / "t" / "u" / "01-d.xlsx";
    for (const fs::path& form : {a, b, c_form, d})
      write_bytes(form, fixture("libreoffice", "form.xlsx"));
    if (c.fault.empty()) write_bytes(b, "damaged");
    const auto result = test::run_program(
        {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_FAULT=" + c.fault,
         "ZORVA_FAULT_FOLDER=01-b.xlsx", "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
        root(), "\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, shown(a) + "\n" + shown(b) + "\n");
    EXPECT_EQ(result.err, failure_lines({chyba(b, c.kind, c.cause)}));
    EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body);
  }
}

// A form that grows while it is read (a copy still being written, a file that never ends) is
// refused as too large once it passes the bound, its buffer never past the bound: the run's
// memory stays near it, where doubling buffers took twice as much and more.
TEST_F(Run, AFormThatGrowsWhileItIsReadIsRefusedAtTheBound) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  const fs::path form = root() / "01-growing.xlsx";
  write_bytes(form, std::string(1000, 'P'));
  const auto result = test::run_program(
      {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_FAULT=form-grows",
       "ZORVA_FAULT_FOLDER=01-growing.xlsx", "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
      root(), "\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(
      result.err,
      failure_lines({chyba(form, Failure::too_large, "too large for a form (more than 256 MiB)")}));
#if !defined(ZORVA_SANITIZER_KEEPS_MEMORY)
  EXPECT_LT(result.peak_rss_kib, 300 << 10);
#endif
}

// A run that fails (here at a table it cannot make) while a later form's read hangs, as on a
// drive that stopped answering, tells its failure at once and ends without waiting for a read it
// will never use: reading in turn would not have begun it.
TEST_F(Run, AFailureWaitsForNoReadUnderWay) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  for (int i = 0; i < 3; ++i)
    write_bytes(root() / ("00-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
  for (const char* name : {"01-a.xlsx", "01-b.xlsx"})
    write_bytes(root() / "s" / name, fixture("libreoffice", "form.xlsx"));
  fs::create_directories(out() / "01-agregace.csv");  // no table can have that name
  const auto result = test::run_program(
      {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_FAULT=form-hangs",
       "ZORVA_FAULT_FOLDER=01-b.xlsx", "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
      root(), "\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, console(chyba(out() / "01-agregace.csv", Failure::cannot_create,
                                      "cannot be created (Is a directory)") +
                                "\n"));
  std::string table = bom + xlsx_header;
  for (int i = 0; i < 3; ++i) table += xlsx_body;
  EXPECT_EQ(read_bytes(out() / "00-agregace.csv"), table);
}

// With few file descriptors to spare (a low limit, a busy server), a form that a reading thread
// cannot open for want of one is read in turn, as without reading ahead: no false failure.
TEST_F(Run, FewFileDescriptorsAreNoFailure) {
  if (windows) GTEST_SKIP() << "a descriptor limit of the Linux process";
#if defined(ZORVA_SANITIZER_KEEPS_MEMORY)
  GTEST_SKIP() << "the sanitizer keeps descriptors of its own";
#endif
  for (int i = 0; i < 30; ++i) {
    fs::path folder = root() / "d";
    folder += std::to_string(i % 3);
    write_bytes(folder / ("01-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
  }
  // Standard input, output and error, the table, the workbook's temporary file and one form;
  // whatever else the test's process holds open is closed first.
  const auto result = test::run_program(
      {"bash", "-c",
       "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\" 2>/dev/null; "
       "done; exec prlimit --nofile=6 \"$1\"",
       "sh", ZORVA_EXE},
      root(), "\n");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::string table = bom + xlsx_header;
  for (int i = 0; i < 30; ++i) table += xlsx_body;
  EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), table);
}

// Records are gathered into writes, not written one by one, and the walk takes each entry's type
// from its folder's listing, with no stat of its own: on a network drive each is a round trip.
TEST_F(Run, RecordsAreGatheredIntoFewWritesAndTheWalkStatsNothing) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  const Counted counted = counted_run(60, 6, "");
  EXPECT_GE(counted.writes, 1u);  // the seam sees the table's writes
  EXPECT_LE(counted.writes, 30u);
  // The output files' own names looked at before they are replaced (the table's identity too),
  // and the workbook's temporary files' folder, a dozen a workbook: nothing per form or folder.
  EXPECT_LE(counted.stats, 16u);
  // Each form read once, a group's first form too, whose header and record come of one read.
  EXPECT_EQ(counted.opens, 60u);
}

// After a form that cannot be read, the forms after it are checked from the same reads: each is
// opened once, never again for its check (a drive that hangs at a form's open would hold the run
// twice).
TEST_F(Run, TheCheckAfterAFailureReadsEachFormOnce) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  write_bytes(root() / "01-a.xlsx", "not a spreadsheet");
  for (const char* name : {"02a-x.xlsx", "02a-y.xlsx", "03-x.xlsx", "03-y.xlsx", "04-x.xlsx"})
    write_bytes(root() / "sub" / name, fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "sub" / "04-z.xlsx", "");
  const fs::path count = root().parent_path() / (root().filename().string() + "-count");
  const auto result = test::run_program(
      {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_COUNT=" + count.string(),
       "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
      root(), "\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("04-z.xlsx"), std::string::npos) << result.err;
  const std::string text = read_bytes(count);
  fs::remove(count);
  EXPECT_NE(text.find(" opens 7\n"), std::string::npos) << text;
}

// Threads that cannot be made (a system out of them, or of memory for their stacks), from the
// first to the k-th: the run reads in turn what no thread reads, writes what no writer behind it
// writes, deflates what no deflater behind it deflates, and gives the same tables and the same
// workbook; a signal still ends it as one.
TEST_F(Run, ThreadsThatCannotBeMadeAreNoFailure) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  for (int i = 0; i < 30; ++i)
    write_bytes(root() / ("01-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
  // And forms whose texts make the workbook's rows many pieces for its deflater behind the run.
  write_forms_of_letters(root(), "03", 40);
  std::string table = bom + xlsx_header;
  for (int i = 0; i < 30; ++i) table += xlsx_body;
  std::string workbook;  // as the run without threads writes it
  for (const int threads : {0, 1, 2, 3, 5, 9}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    fs::remove_all(out());
    const auto result =
        test::run_program({"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION,
                           "ZORVA_THREADS=" + std::to_string(threads),
                           "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
                          root(), "\n");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), table);
    if (threads == 0) workbook = read_bytes(out() / "agregace.xlsx");
    EXPECT_EQ(read_bytes(out() / "agregace.xlsx"), workbook) << "the same bytes, whoever deflates";
  }
  EXPECT_GT(workbook.size(), 100'000u);
}

// On a drive whose every read takes long (a share over a VPN), the reads in flight grow (when,
// the decision's test and the benchmark show: it depends on the machine's load), never past 32,
// for the same tables.
TEST_F(Run, SlowReadsKeepTheSameTablesWithinTheReadsInFlight) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  const Counted counted = counted_run(100, 5, "slow-reads");
  EXPECT_GE(counted.reads, 1u);
  EXPECT_LE(counted.reads, 32u);
}

// Two runs at once in one folder (two users on one share) write each under names of its own: both
// succeed, and every table at its name is a whole table of one of them.
TEST_F(Run, TwoRunsAtOnceNeverShareAFileInPart) {
  for (int i = 0; i < 30; ++i)
    for (const char* type : {"00", "01", "03"})
      write_bytes(root() / type / (std::string(type) + "-" + std::to_string(i) + ".xlsx"),
                  fixture("libreoffice", "form.xlsx"));
  std::string whole = bom + xlsx_header;
  for (int i = 0; i < 30; ++i) whole += xlsx_body;
  for (int again = 0; again < 10; ++again) {
    SCOPED_TRACE(again);
    test::ProgramResult first, second;
    std::thread other([&] { second = run(); });
    first = run();
    other.join();
    for (const test::ProgramResult* result : {&first, &second}) {
      EXPECT_EQ(result->exit_status, 0) << result->err;
      EXPECT_EQ(result->err, "");
    }
    for (const char* type : {"00", "01", "03"})
      EXPECT_EQ(read_bytes(out() / (std::string(type) + "-agregace.csv")), whole) << type;
    for (const auto& entry : fs::directory_iterator(out()))
      EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
}

// A second run on the same share (two users at once) makes the output folder between this
// run's look and its own making, and removes a table between its look and its removal: both
// are no failure.
TEST_F(Run, ASecondRunInBetweenIsNoFailure) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  for (int again = 0; again < 2; ++again) {  // the folder made in between, then the table gone
    const auto result =
        test::run_program({"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION,
                           "ZORVA_FAULT=race", "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
                          root(), "\n");
    EXPECT_EQ(result.exit_status, 0) << again;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_bytes(out() / "01-agregace.csv"), bom + xlsx_header + xlsx_body);
  }
}

// A folder deeper than the system's longest path (4,096 bytes) cannot be listed by its path:
// the run ends naming it, rather than leaving its forms out unseen.
TEST_F(Run, FolderPastTheLongestPathEndsTheRun) {
  if (windows) GTEST_SKIP() << "Windows paths have no such limit here";
  write_bytes(root() / "01-a.xlsx", fixture("libreoffice", "form.xlsx"));
  const std::string name(200, 'd');
  // Made and removed through descriptors: the paths are too long to name.
  std::vector<int> folders{::open(root().c_str(), O_RDONLY | O_DIRECTORY)};
  fs::path deep = root();
  fs::path first_too_long;
  while (deep.native().size() < 4400) {
    ASSERT_EQ(::mkdirat(folders.back(), name.c_str(), 0755), 0);
    folders.push_back(::openat(folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(folders.back(), 0);
    deep /= name;
    if (first_too_long.empty() && deep.native().size() >= 4096) first_too_long = deep;
  }
  const int form = ::openat(folders.back(), "01-deep.xlsx", O_WRONLY | O_CREAT, 0644);
  const std::string bytes = fixture("libreoffice", "form.xlsx");
  EXPECT_EQ(::write(form, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(form);

  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(
      result.err,
      chyba(first_too_long, Failure::cannot_list, "cannot be listed (File name too long)") + "\n");

  ::unlinkat(folders.back(), "01-deep.xlsx", 0);
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    ::close(folders[i]);
    ::unlinkat(folders[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(folders.front());
}

// A run ended from outside (a closed terminal, Ctrl+C, a kill that asks first) keeps the records
// of the forms it read, though it gathers them into writes; and ends as the signal ends it.
TEST_F(Run, KilledRunKeepsTheRecordsOfTheFormsItRead) {
  copies_of_a_form(300);
  const std::vector<std::string> command = program();
  for (const int signal : ending_signals()) {
    SCOPED_TRACE(signal);
    fs::remove_all(out());
    // The second progress line comes after the first form's record was made.
    const auto result = test::run_killed_after_lines(command, root(), 2, signal);
    // Under Wine the status of an interrupted Windows program, STATUS_CONTROL_C_EXIT, of which
    // a Linux parent sees the low byte.
    EXPECT_EQ(result.exit_status, windows ? 0x3A : 128 + signal);
    // It says that it was interrupted, and that its tables are incomplete.
    EXPECT_EQ(result.err, console("Agregace byla prerusena: tabulky v teto slozce jsou neuplne a "
                                  "nesmi se pouzit.\n"));
    const std::string table = read_bytes(out() / "01-agregace.csv");
    EXPECT_TRUE(table.starts_with(bom + xlsx_header + xlsx_body)) << table;
    // Whole records only.
    EXPECT_EQ((table.size() - bom.size() - xlsx_header.size()) % xlsx_body.size(), 0u) << table;
    // No workbook, neither at its name nor in part.
    EXPECT_FALSE(fs::exists(out() / "agregace.xlsx"));
    EXPECT_FALSE(has_part(out(), "agregace.xlsx"));
  }
}

const std::string interrupted_line =
    console("Agregace byla prerusena: tabulky v teto slozce jsou neuplne a nesmi se pouzit.\n");
const std::string interrupted_report =
    bom +
    "Agregace byla přerušena: tabulky v této složce jsou neúplné a nesmí se použít. Spusťte "
    "agregaci znovu a nechte ji doběhnout až do řádku „Agregace ZORVA byla uspesna!“." +
    std::string(windows ? "\r\n" : "\n");

// A signal to end the run at each moment of a table's life and of the run's end, the moment held
// open (the seam sends the signal, then waits before the call goes on): the run's own thread ends
// it at its next safe point. Every table at its name, ended after its last whole record, none
// under a ".part" name; a kontrola.txt that says the run was interrupted, no info.txt, the notice,
// and the end the signal asked for. A signal after the run's last file was named is no
// interruption: info.txt stays, no notice, and the process still ends by the signal.
TEST_F(Run, ASignalAtEveryMomentOfTheEndLeavesWholeTablesAtTheirNames) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  for (int i = 0; i < 3; ++i) {
    write_bytes(root() / ("00-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
    write_bytes(root() / ("01-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
  }
  const std::string whole = bom + xlsx_header + xlsx_body + xlsx_body + xlsx_body;
  struct Case {
    const char* what;
    std::string at;
    std::string table_00, table_01;  // "" where there is none
    bool succeeded;
  };
  const Case cases[] = {
      {"the workbook's start", "open:agregace.xlsx.", bom + xlsx_header, "", false},
      {"a table's close", "rename:00-agregace.csv.", whole, "", false},
      {"the close's last write", "renamed:00-agregace.csv.", whole, "", false},
      {"the next table's start", "open:01-agregace.csv.", whole, bom + xlsx_header, false},
      {"the last table's close", "rename:01-agregace.csv.", whole, whole, false},
      {"kontrola.txt written", "open:kontrola.txt.", whole, whole, false},
      // Its rows wait in the temporary folder until it is assembled, after kontrola.txt.
      {"the workbook's assembly", "reopen:agregace.xlsx.", whole, whole, false},
      {"info.txt written", "open:info.txt.", whole, whole, false},
      // The workbook takes its name with info.txt, once the run has succeeded.
      {"the workbook's naming", "rename:agregace.xlsx.", whole, whole, true},
      {"the workbook named", "renamed:agregace.xlsx.", whole, whole, true},
      {"info.txt named", "renamed:info.txt.", whole, whole, true},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(signal));
      fs::remove_all(out());
      const auto result =
          test::run_program({"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION,
                             "ZORVA_SIGNAL_AT=" + c.at, "ZORVA_SIGNAL=" + std::to_string(signal),
                             "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
                            root(), "\n");
      EXPECT_EQ(result.exit_status, 128 + signal);
      for (const auto& entry : fs::directory_iterator(out()))
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
      EXPECT_EQ(file_or_none(out() / "00-agregace.csv"), c.table_00);
      EXPECT_EQ(file_or_none(out() / "01-agregace.csv"), c.table_01);
      EXPECT_EQ(fs::exists(out() / "info.txt"), c.succeeded);
      EXPECT_EQ(fs::exists(out() / "agregace.xlsx"), c.succeeded);
      if (c.succeeded) {
        EXPECT_EQ(result.err, "");
        EXPECT_NE(file_or_none(out() / "kontrola.txt"), interrupted_report);
      } else {
        EXPECT_EQ(result.err, interrupted_line);
        EXPECT_EQ(file_or_none(out() / "kontrola.txt"), interrupted_report);
        EXPECT_EQ(result.out.find("uspesna"), std::string::npos);
      }
    }
  }
}

// Ended from outside at many points of a long run, the table holds the record of every form whose
// progress line was shown, but the one being read: no progress line runs past the kept records.
TEST_F(Run, NoProgressLineRunsPastTheKeptRecords) {
  // More progress lines than the pipe holds: the run waits for the pipe as the signal comes.
  copies_of_a_form(3000);
  const std::vector<std::string> command = program();
  for (const int signal : ending_signals()) {
    for (const int lines : {5, 60, 200}) {
      SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(lines) + " lines");
      fs::remove_all(out());
      const auto result = test::run_killed_after_lines(command, root(), lines, signal);
      const auto shown = static_cast<std::size_t>(std::ranges::count(result.out, '\n'));
      ASSERT_EQ(result.out.find("uspesna"), std::string::npos) << "it ended first";
      const std::string table = file_or_none(out() / "01-agregace.csv");
      ASSERT_TRUE(table.starts_with(bom + xlsx_header));
      const std::size_t records =
          (table.size() - bom.size() - xlsx_header.size()) / xlsx_body.size();
      EXPECT_GE(records + 1, shown) << records << " records, " << shown << " lines";
      EXPECT_LE(records, shown);
      EXPECT_EQ(file_or_none(out() / "kontrola.txt"), interrupted_report);
      EXPECT_FALSE(fs::exists(out() / "info.txt"));
    }
  }
}

// A signal sent to one thread (a debugger, a library that raises one) is the same request as one
// sent to the process, whichever thread takes it: the run's own or a reading thread.
TEST_F(Run, ASignalToOneThreadEndsTheRunAsOneToTheProcess) {
  if (windows) GTEST_SKIP() << "Linux signals";
  for (int i = 0; i < 200; ++i)
    write_bytes(root() / "f" / ("01-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
  for (const int thread : {0, 1}) {
    SCOPED_TRACE(thread == 0 ? "the run's thread" : "a reading thread");
    fs::remove_all(out());
    // Each read 20 ms: the run is under way when the signal comes.
    const auto result = test::run_killed_after_lines(
        {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_FAULT=slow-reads",
         "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
        root(), 10, SIGTERM, [] {}, thread);
    EXPECT_EQ(result.exit_status, 128 + SIGTERM);
    EXPECT_EQ(result.err, interrupted_line);
    EXPECT_EQ(file_or_none(out() / "kontrola.txt"), interrupted_report);
    EXPECT_FALSE(fs::exists(out() / "info.txt"));
    EXPECT_EQ(result.out.find("uspesna"), std::string::npos);
  }
}

// A run whose own thread cannot get to a safe point (reading in turn, here for want of threads, a
// form on a drive that stopped answering) is ended by the watch once the bound has passed: the
// records of the forms before are kept in the table at its name, the notice is told.
TEST_F(Run, ARunThatCannotEndItselfIsEndedWithItsRecordsKept) {
  if (windows) GTEST_SKIP() << "the seam preloads into a Linux program";
  for (int i = 0; i < 10; ++i)
    write_bytes(root() / ("01-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
  write_bytes(root() / "sub" / "01-hangs.xlsx", fixture("libreoffice", "form.xlsx"));
  // Only the watch's thread can be made: the forms are read in turn, the last one hangs.
  const auto result = test::run_killed_after_lines(
      {"env", std::string("LD_PRELOAD=") + ZORVA_FAULT_INJECTION, "ZORVA_THREADS=1",
       "ZORVA_FAULT=form-hangs", "ZORVA_FAULT_FOLDER=01-hangs.xlsx",
       "ASAN_OPTIONS=verify_asan_link_order=0", ZORVA_EXE},
      root(), 11, SIGTERM);
  EXPECT_EQ(result.exit_status, 128 + SIGTERM);
  EXPECT_EQ(result.err, interrupted_line);
  std::string table = bom + xlsx_header;
  for (int i = 0; i < 10; ++i) table += xlsx_body;
  EXPECT_EQ(file_or_none(out() / "01-agregace.csv"), table);
  EXPECT_FALSE(fs::exists(out() / "info.txt"));
}

// Records far longer than the gathering of writes (a long free-text note), which go to the table
// in pieces: a run ended from outside while one is written leaves the table ending after the
// last whole record, never inside one. Killed outright, it leaves the table under way under its
// ".part" name, never at its own.
TEST_F(Run, KilledRunLeavesNoRecordInPart) {
  const std::string value(100, 'y');
  const std::string form = test::make_opendocument(
      "<table:table table:name=\"data\"><table:table-row table:number-rows-repeated=\"20000\">"
      "<table:table-cell><text:p>L</text:p></table:table-cell><table:table-cell><text:p>" +
      value + "</text:p></table:table-cell></table:table-row></table:table>");
  std::vector<fs::path> folders{root()};
  for (int i = 0; i < 12; ++i) {
    folders.push_back(folders.back() / "s");
    write_bytes(folders.back() / ("00-" + std::to_string(i) + ".ods"), form);
  }
  std::string header = "L", record = value;
  for (int i = 1; i < 20000; ++i) {
    header += ",L";
    record += "," + value;
  }
  header += "\r\n";
  record += "\r\n";
  const std::vector<std::string> command = program();
  for (const int signal :
       windows ? std::vector<int>{SIGINT} : std::vector<int>{SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
    for (const int lines : {1, 3, 6}) {
      SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(lines) + " lines");
      fs::remove_all(out());
      test::run_killed_after_lines(command, root(), lines, signal);
      if (signal == SIGKILL) {
        EXPECT_FALSE(fs::exists(out() / "00-agregace.csv"));
        EXPECT_TRUE(has_part(out(), "00-agregace.csv"));
        continue;
      }
      const std::string table = read_bytes(out() / "00-agregace.csv");
      ASSERT_TRUE(table.starts_with(bom + header)) << table.size() << " bytes";
      const std::size_t records = table.size() - bom.size() - header.size();
      EXPECT_EQ(records % record.size(), 0u) << table.size() << " bytes";
      EXPECT_EQ(table.substr(bom.size() + header.size()), [&] {
        std::string whole;
        for (std::size_t i = 0; i < records / record.size(); ++i) whole += record;
        return whole;
      }()) << "a record in part";
    }
  }
}

// Memory running out while a form is read is the clean failure, never a crash: here a 15 MiB
// shared string named by 12 rows, under a data limit of 150 MB. (Windows has no overcommit: there
// this is how memory runs out.)
TEST_F(Run, OutOfMemoryIsTheCleanFailure) {
#if defined(ZORVA_SANITIZER_KEEPS_MEMORY)
  GTEST_SKIP() << "the sanitizer keeps memory of its own";
#endif
  if (windows) GTEST_SKIP() << "a data limit of the Linux process";
  std::string sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c></row>";
  for (int n = 2; n <= 13; ++n) {
    const std::string r = std::to_string(n);
    sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>L</t></is></c>" +
             "<c r=\"B" + r + "\" t=\"s\"><v>0</v></c></row>";
  }
  std::vector<test::RawMember> parts;
  for (auto& [name, content] :
       test::workbook_parts({.sheet_data = sheet, .shared_items = "<si><t>x</t></si>"}))
    parts.push_back({name, content});
  for (auto& part : parts)
    if (part.name == "xl/sharedStrings.xml")
      part = test::deflated_repeat(
          part.name,
          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>",
          std::string(1 << 20, 'x'), 15, "</t></si></sst>");
  const fs::path form = root() / "01-many.xlsx";
  write_bytes(form, test::make_raw_zip(parts));
  const auto result = test::run_program({"prlimit", "--data=150000000", ZORVA_EXE}, root(), "\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, chyba(form, Failure::out_of_memory, "out of memory") + "\n");
}

// Under an address space too small for the run, at every size, memory that runs out (in the
// run, the XML parser, libzip or zlib) is the run's own failure: no honest form is named damaged
// for it, and the run never aborts.
TEST_F(Run, TooLittleMemoryNeverNamesAFormDamaged) {
#if defined(ZORVA_SANITIZER_KEEPS_MEMORY)
  GTEST_SKIP() << "the sanitizer keeps memory of its own";
#endif
  if (windows) GTEST_SKIP() << "an address-space limit of the Linux process";
  for (int i = 0; i < 60; ++i)
    write_bytes(root() / ("01-" + std::to_string(i) + ".xlsx"),
                fixture("libreoffice", "form.xlsx"));
  for (int mib = 12; mib <= 30; mib += 2) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    fs::remove_all(out());
    const auto result = test::run_program(
        {"prlimit", "--as=" + std::to_string(mib << 20), ZORVA_EXE}, root(), "\n");
    if (result.err.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 1) << result.exit_status;
    EXPECT_EQ(result.err.find("poskozeny"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("terminate"), std::string::npos) << result.err;
  }
}

// A form cannot pass its damage off as the run's own failure by the text of its cause: a sheet
// whose part is named "x: out of memory" is a damaged form, named as such, and the forms after
// it are checked.
TEST_F(Run, AFormsTextNeverChoosesTheKindOfItsFailure) {
  auto parts = test::workbook_parts({.sheet_data = test::row_a1});
  for (auto& [name, content] : parts) {
    const std::string target = "Target=\"worksheets/sheet1.xml\"";
    const auto at = content.find(target);
    if (at != std::string::npos) content.replace(at, target.size(), "Target=\"x: out of memory\"");
  }
  const fs::path odd = root() / "01-a.xlsx", later = root() / "sub" / "01-b.xlsx";
  write_bytes(odd, test::make_zip(parts));
  write_bytes(later, "not a spreadsheet");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            failure_lines({chyba(odd, Failure::damaged, "no such part xl/x: out of memory"),
                           chyba(later, Failure::not_a_spreadsheet, "not a zip archive")}));
  EXPECT_NE(read_bytes(out() / "kontrola.txt").find("formulář je poškozený"), std::string::npos);
}

// A damaged value of megabytes is quoted by its first bytes and its length: the failure costs
// what the form costs, on the console, in kontrola.txt and in memory.
TEST_F(Run, AHugeBadValueIsQuotedByItsFirstBytes) {
  const std::string huge(8 << 20, '7');
  for (int i = 0; i < 3; ++i)
    write_bytes(root() / ("01-" + std::to_string(i) + ".xlsx"),
                test::make_workbook(std::string(test::row_a1) +
                                    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>L</t></is></c>"
                                    "<c r=\"B2\"><v>x" +
                                    huge + "</v></c></row>"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("bad number \"x" + std::string(39, '7') +
                            "\\xe2\\x80\\xa6\" (8388609 bytes)"),
            std::string::npos)
      << result.err.substr(0, 400);
  EXPECT_LT(result.err.size(), 10000u);
  EXPECT_LT(read_bytes(out() / "kontrola.txt").size(), 10000u);
}

// B1 values of a megabyte, one in each of many forms: kontrola.txt quotes each by its first 200
// bytes, and the run never holds them whole.
TEST_F(Run, LongB1ValuesAreQuotedByTheirFirstBytes) {
  const std::string b1(1 << 20, 'b');
  for (int i = 0; i < 20; ++i)
    write_bytes(
        root() / ("01-" + std::to_string(i) + ".xlsx"),
        test::make_workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                            "<c r=\"B1\" t=\"inlineStr\"><is><t>" +
                            b1 + "</t></is></c></row>"));
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string report = read_bytes(out() / "kontrola.txt");
  EXPECT_LT(report.size(), 20u * 600u);
  EXPECT_NE(report.find("„" + std::string(200, 'b') + "…“"), std::string::npos);
}

// Forms of a few kilobytes whose one label inflates to 15 MiB, differing from their header's at
// its last character: the forms parsed at once are held to what they may hold together, so that
// the tree runs within 200 MiB of data, where eight at once took 260.
TEST_F(Run, FormsOfLongTextsAreParsedFewAtATime) {
#if defined(ZORVA_SANITIZER_KEEPS_MEMORY)
  GTEST_SKIP() << "the sanitizer keeps memory of its own";
#endif
  if (windows) GTEST_SKIP() << "a data limit of the Linux process";
  const auto form = [](std::string_view last) {
    std::vector<test::RawMember> parts;
    for (auto& [name, content] : test::workbook_parts({.sheet_data = test::row_a1}))
      parts.push_back({name, content});
    for (auto& part : parts)
      if (part.name == "xl/worksheets/sheet1.xml")
        part = test::deflated_repeat(
            part.name,
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>",
            std::string(1 << 20, 'a'), 15,
            std::string(last) + "</t></is></c></row></sheetData></worksheet>");
    return test::make_raw_zip(parts);
  };
  write_bytes(root() / "01-0.xlsx", form("y"));
  const std::string other = form("z");
  for (int i = 1; i <= 16; ++i)
    write_bytes(root() / "s" / ("01-" + std::to_string(i) + ".xlsx"), other);
  const auto result = run_in_mib(200);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

// A file far larger than any form (a disk image, a sparse file under a form's name) is refused
// before it is read.
TEST_F(Run, FileFarLargerThanAnyFormIsRefusedUnread) {
  const fs::path huge = root() / "01-huge.xlsx";
  write_bytes(huge, "PK");
  fs::resize_file(huge, std::uint64_t{20} << 30);  // sparse: 20 GiB that take no disk
  // Under a data limit far below the file's size: it is refused before a buffer is made.
  const auto result = run_in_mib(64);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            failure_lines({chyba(huge, Failure::too_large, "too large for a form (20480 MiB)")}));
}

}  // namespace
}  // namespace zorva
