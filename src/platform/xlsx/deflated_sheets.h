// The rows of a workbook's sheets, deflated as they come, behind the caller, into a file in the
// temporary folder, until the workbook is assembled from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/fs.h"
#include "platform/os/scratch_file.h"
#include "platform/xlsx/zip_writer.h"

namespace zorva::platform {

/// The rows of the sheets, handed over a piece at a time and deflated on a thread of its own
/// (where none can be made, on the caller's) into one scratch file. Each sheet's bytes are a
/// deflate stream that ends on a byte, unfinished, where rows of another sheet come between and
/// at the end: the pieces of a sheet, in turn, are one stream, which a head deflated apart may
/// come before and a tail after. What is handed over, in the same pieces, is deflated into the
/// same bytes whoever deflates it. Its failures are told of the workbook.
class DeflatedSheets {
 public:
  /// A sheet's deflated rows: where they lie in the scratch file (offset, size), and what they
  /// are as the archive stores them.
  struct Sheet {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    ZipEntry entry;
  };

  /// Throws Error naming the workbook, `workbook`.
  DeflatedSheets(const Path& workbook, int level);
  DeflatedSheets(const DeflatedSheets&) = delete;
  DeflatedSheets& operator=(const DeflatedSheets&) = delete;
  /// Ends the thread once the piece under way is deflated; what is not deflated is dropped.
  ~DeflatedSheets();

  /// Hands `rows` of the sheet numbered `sheet` over, once the thread took those before them;
  /// `rows` is then empty. Throws the failure of a deflate behind (Error, std::bad_alloc).
  void hand_over(std::string& rows, std::size_t sheet);
  /// Ends the last stream once all handed over is deflated, and the thread with it; throws the
  /// failure of a deflate behind.
  void end();
  /// After end(): the sheet's deflated rows (none for a sheet of no rows).
  Sheet sheet(std::size_t n) const;
  /// The scratch file, for the caller's own pieces and the reads back.
  ScratchFile& scratch();

 private:
  struct Behind;
  std::unique_ptr<Behind> behind_;
};

}  // namespace zorva::platform
