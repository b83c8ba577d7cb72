#include "forms/read_file.h"

#include "forms/cell_text.h"
#include "platform/error.h"
#include "platform/os/fs.h"
#include "platform/sheets/file_names.h"
#include "platform/sheets/opendocument.h"
#include "platform/sheets/sheet_limits.h"
#include "platform/sheets/workbook.h"

namespace zorva {

// Taken and given back by value: a text is moved, never copied, on the reading path.
CellValue convertIfBool(CellValue value) {
  if (const bool* b = std::get_if<bool>(&value)) return std::int64_t{*b ? 1 : 0};
  return value;
}

namespace {

constexpr std::string_view data_sheet = "data";

// The value with its note: "value - note", both in their text forms.
CellValue with_note(const CellValue& value, const CellValue& note) {
  std::string joined;
  append_cell_text(joined, value);
  joined += " - ";
  append_cell_text(joined, note);
  return joined;
}

void count_text_bytes(std::uint64_t& text_bytes, const CellValue& value, std::uint64_t times,
                      std::string_view refusal) {
  if (const auto* s = std::get_if<std::string>(&value)) text_bytes += s->size() * times;
  // A form whose texts come to more than this (a long shared string named by many rows,
  // repeated rows) is refused rather than filling the memory.
  if (text_bytes > platform::max_form_text)
    throw Error(Failure::too_much_text, std::string(refusal));
}

// What the header read of a workbook gives for the label of row n: A1 as it is, every later
// label through convertIfBool. The labels a body read holds against a header are the same.
CellValue header_label(std::uint32_t n, CellValue label) {
  return n == 1 ? label : convertIfBool(std::move(label));
}

// Where a workbook's B1 holds a value of its own, which its record never takes (the record
// begins with A1): a template that keeps data there loses it.
void note_b1(BodyRead& found, const CellValue& a1, CellValue b1) {
  if (is_empty(b1)) return;
  std::string a1_text, b1_text;
  append_field_text(a1_text, a1);
  append_field_text(b1_text, b1);
  if (a1_text != b1_text) found.unused_b1 = std::move(b1);
}

// The rules over a workbook; a body read with `found` tells it the sheets of a form without
// "data" and a B1 value the record does not take.
std::optional<FormRow> xls_row(std::string_view bytes, ReadType read_type, LabelComparison* labels,
                               BodyRead* found) {
  platform::Workbook workbook(bytes);
  if (!workbook.open_sheet(data_sheet)) {
    if (found != nullptr) found->sheets = workbook.sheet_names();
    return std::nullopt;
  }
  FormRow row;
  std::uint64_t text_bytes = 0;
  // The first row whose A cell is empty ends the form; rows below it are never read.
  for (std::uint32_t n = 1;; ++n) {
    CellValue label = workbook.cell(n, 0);
    if (n == 1 && found != nullptr) note_b1(*found, label, workbook.cell(1, 1));
    if (is_empty(label)) break;
    if (labels != nullptr) labels->label(header_label(n, label), 1);
    if (read_type == ReadType::header) {
      row.push_back(header_label(n, std::move(label)));
    } else if (n == 1) {
      row.push_back(std::move(label));  // the body, too, begins with A1
    } else {
      CellValue value = convertIfBool(workbook.cell(n, 1));
      const CellValue note = workbook.cell(n, 2);
      row.push_back(is_empty(note) ? std::move(value) : with_note(value, note));
    }
    count_text_bytes(text_bytes, row.back(), 1, "sheet \"data\" holds texts of more than 256 MiB");
  }
  workbook.finish();
  return row;
}

std::optional<FormRow> odt_row(std::string_view bytes, ReadType read_type, LabelComparison* labels,
                               BodyRead* found) {
  platform::OpenDocument document(bytes);
  // The header takes the labels, the body the values and notes; the other column tells only
  // whether a row has cells.
  const bool with_labels = labels != nullptr;
  unsigned used =
      read_type == ReadType::header ? platform::column_a : platform::column_b | platform::column_c;
  if (with_labels) used |= platform::column_a;
  if (!document.open_table(data_sheet, used)) {
    if (found != nullptr) found->sheets = document.table_names();
    return std::nullopt;
  }
  FormRow answer;
  std::uint64_t text_bytes = 0;
  for (;;) {
    // Labels are built only while they are wanted: a label far longer than any (sixteen
    // million spaces) costs its building once, where the labels part from the header.
    if (with_labels && !labels->wants_texts()) document.use_columns(used & ~platform::column_a);
    const platform::TableRow* row = document.next_row();
    if (row == nullptr) break;
    // A row without cells adds nothing; it does not end the form.
    if (row->length == 0) continue;
    if (with_labels) labels->label(row->cells[0], row->repeat);
    CellValue value;
    if (read_type == ReadType::body && row->length >= 2) {
      value = convertIfBool(row->cells[1]);
      if (row->length >= 3) value = with_note(value, row->cells[2]);
    }
    const CellValue& kept = read_type == ReadType::header ? row->cells[0] : value;
    count_text_bytes(text_bytes, kept, row->repeat,
                     "table \"data\" repeats texts to more than 256 MiB");
    answer.insert(answer.end(), row->repeat, kept);
  }
  return answer;
}

// Which reader a form takes: an OpenDocument name the OpenDocument one, any other the workbook
// one.
bool is_opendocument(const std::filesystem::path& form) {
  return platform::opendocument_name(platform::path_bytes(form));
}

// Runs a read of the form: every failure names the file.
template <typename Read>
std::optional<FormRow> read_naming(const std::filesystem::path& form, Read read) {
  try {
    return read();
  } catch (Error& error) {
    error.set_file_if_unset(form);
    throw;
  } catch (const std::bad_alloc&) {
    throw Error(Failure::out_of_memory, form, out_of_memory);
  }
}

// The reader the form's name chooses, over its bytes.
std::optional<FormRow> read_chosen(const std::filesystem::path& form, std::string_view bytes,
                                   ReadType read_type, LabelComparison* labels = nullptr,
                                   BodyRead* found = nullptr) {
  return read_naming(form, [&] {
    return is_opendocument(form) ? odt_row(bytes, read_type, labels, found)
                                 : xls_row(bytes, read_type, labels, found);
  });
}

}  // namespace

std::optional<FormRow> read_xls_bytes(std::string_view bytes, ReadType read_type) {
  return xls_row(bytes, read_type, nullptr, nullptr);
}

std::optional<FormRow> read_odt_bytes(std::string_view bytes, ReadType read_type) {
  return odt_row(bytes, read_type, nullptr, nullptr);
}

std::optional<FormRow> read_xls(const std::filesystem::path& form, ReadType read_type) {
  return read_naming(form, [&] {
    return xls_row(platform::read_whole_file(form, max_form_bytes).view(), read_type, nullptr,
                   nullptr);
  });
}

std::optional<FormRow> read_odt(const std::filesystem::path& form, ReadType read_type) {
  return read_naming(form, [&] {
    return odt_row(platform::read_whole_file(form, max_form_bytes).view(), read_type, nullptr,
                   nullptr);
  });
}

std::optional<FormRow> read_file(const std::filesystem::path& form, ReadType read_type) {
  return read_naming(form, [&] {
    return read_chosen(form, platform::read_whole_file(form, max_form_bytes).view(), read_type);
  });
}

std::uint64_t reading_size(std::string_view bytes) {
  return platform::reading_size(bytes);
}

std::optional<FormRow> read_header(const std::filesystem::path& form, std::string_view bytes) {
  return read_chosen(form, bytes, ReadType::header);
}

BodyRead read_body(const std::filesystem::path& form, std::string_view bytes,
                   const HeaderLabels& header) {
  LabelComparison labels(header);
  BodyRead read;
  read.row = read_chosen(form, bytes, ReadType::body, &labels, &read);
  if (read.row) read.misfit = labels.misfit();
  return read;
}

}  // namespace zorva
