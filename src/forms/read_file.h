#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "forms/cell_value.h"
#include "platform/os/fs.h"

namespace zorva {

/// What a reader returns: the labels of the form's fields, or their values.
enum class ReadType { header, body };

/// Boolean true as the integer 1, false as 0; any other value unchanged.
CellValue convertIfBool(CellValue value);

/// Where the bytes of a form file come from; where none is given, the file is read when asked.
using FormSource = std::function<platform::FileBytes(const std::filesystem::path& form)>;

/// The row of the form file's sheet "data", or nullopt when it has none: ".ods" paths are
/// read as OpenDocument spreadsheets, all others as workbooks. Throws Error naming the file.
std::optional<FormRow> read_file(const std::filesystem::path& form,
                                 ReadType read_type = ReadType::body,
                                 const FormSource& source = {});

/// Receives the labels of a form's fields while its body is read, in the order of the fields:
/// each the value the header read gives for that field, standing for `count` fields in a row
/// (a repeated row).
class LabelSink {
 public:
  virtual ~LabelSink() = default;
  virtual void label(const CellValue& label, std::uint64_t count) = 0;
  /// Whether the labels' texts are still wanted; where not, a label may come as any value that
  /// is not empty where the field's label is not, and only the count of fields matters.
  virtual bool wants_texts() const { return true; }
};

/// The body row of the form file, as read_file gives it, with the label of each field handed
/// to `labels` on the way: one reading of the file gives both.
std::optional<FormRow> read_body_and_labels(const std::filesystem::path& form, LabelSink& labels,
                                            const FormSource& source = {});

/// The row of a workbook's (.xlsx, .xlsm) sheet "data", or nullopt when it has none.
std::optional<FormRow> read_xls(const std::filesystem::path& form,
                                ReadType read_type = ReadType::body);

/// The row of an OpenDocument spreadsheet's (.ods) table "data", or nullopt when it has none.
std::optional<FormRow> read_odt(const std::filesystem::path& form,
                                ReadType read_type = ReadType::body);

/// The workbook rules over the file's bytes in memory; in body mode the labels go to `labels`
/// where it is given.
std::optional<FormRow> read_xls_bytes(std::string_view bytes, ReadType read_type,
                                      LabelSink* labels = nullptr);

/// The OpenDocument rules over the file's bytes in memory; likewise.
std::optional<FormRow> read_odt_bytes(std::string_view bytes, ReadType read_type,
                                      LabelSink* labels = nullptr);

}  // namespace zorva
