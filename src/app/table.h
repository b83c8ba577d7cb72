// The run's aggregate tables: one CSV file per group of forms, its header record, its records,
// and the forms that do not fit it.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/fit_check.h"
#include "collect/discovery.h"
#include "forms/labels.h"
#include "forms/read_file.h"
#include "platform/os/record_file.h"
#include "platform/os/termination.h"
#include "platform/text/csv_writer.h"
#include "platform/xlsx/workbook_writer.h"

namespace zorva {

/// What the run remembers of the tables it has written: which file each is (two groups, 02A and
/// 02a, name one file where letter case does not tell names apart), the header it holds, and
/// the forms that do not fit each, in the order they were found.
class WrittenTables {
 public:
  /// The tables with forms that do not fit, for kontrola.txt, each with its forms that fit
  /// counted.
  const std::vector<TableCheck>& checks();
  /// The forms without a sheet "data", the files named almost as forms, the copied records and
  /// the B1 values no record takes, as kontrola.txt names them.
  const Findings& findings() const { return findings_; }
  /// A form found without a sheet "data", with the sheets it has.
  void note_unused(const FormPath& form, platform::SheetNames sheets);
  /// A file named almost as a form (discovery's, which must outlive this).
  void note_near_miss(const FormPath& file);
  /// The tables in `folder` that this run did not write (an earlier run's, of forms it did not
  /// find).
  void note_earlier_tables(const std::filesystem::path& folder);

 private:
  friend class Table;
  friend class TableNotes;
  // A record by two digests of its fields: records with the same are the same record.
  using RecordKey = std::pair<std::uint64_t, std::uint64_t>;
  struct KeyHash {
    std::size_t operator()(const RecordKey& key) const {
      return static_cast<std::size_t>(key.first ^ (key.second << 1));
    }
  };
  struct Written {
    std::optional<platform::FileId> id;  // none for a table only checked, never written
    std::string name;
    std::optional<HeaderLabels> header;  // none while the file has no header record
    std::string header_form;  // the form its header came from, or the first form, without one
    std::optional<std::size_t> check;  // its place in checks_, once it has one
    std::unordered_map<RecordKey, const FormPath*, KeyHash> records;  // the first of each
    std::uint64_t fitting = 0;  // records of forms that fit the header, its own form's too
    std::size_t sheet = 0;      // its table in the workbook, for a table written
  };
  // The table an earlier group wrote into the file at `path`, if any.
  std::optional<std::size_t> find(const std::filesystem::path& path) const;

  // A deque: the findings name the tables by their names where they stand.
  std::deque<Written> tables_;
  std::vector<TableCheck> checks_;
  // What the findings name is kept as the forms discovery holds them (a few bytes a form, where
  // the paths as text are a hundred): made into text as the report is written.
  Findings findings_;
};

/// What the run notes of a group's records against the table they go to: the forms that do not
/// fit its header, the records that repeat an earlier one of the table, the forms never filled
/// in and the B1 values no record takes. Noted alike where the table is written and where, after
/// a form that cannot be read, the forms are only checked.
class TableNotes {
 public:
  /// The notes of the table that the group's records go to: the table an earlier group of the
  /// run wrote into its file, or one that is only checked, its header from the group's first
  /// form (`header`; none: that form has no sheet "data").
  static TableNotes checked(const std::filesystem::path& folder, const FormGroup& group,
                            const std::optional<FormRow>& header, WrittenTables& written);
  /// The labels the group's forms are held against; empty where the table has no header.
  const HeaderLabels& header() const;
  /// A form's record (a body read that gave a row), by the digests of its fields.
  void note_record(const FormPath& form, const BodyRead& body, WrittenTables::RecordKey key);
  /// The same, its digests taken here: for a record that is not written.
  void note_record(const FormPath& form, const BodyRead& body);

 private:
  friend class Table;
  TableNotes(WrittenTables& written, std::size_t index) : written_(&written), index_(index) {}
  void note_misfit(const FormPath& form, std::optional<Misfit> misfit);

  WrittenTables* written_;
  std::size_t index_;  // of the table in written_
};

/// One group's table, open while the group's forms are written into it: its file, its CSV
/// writer, the header it holds, the clock of its writes and the forms that do not fit it. A
/// second group of the same file goes on after the first group's records, under its header.
/// While the table is open, a signal to end the run leaves its records whole.
class Table {
 public:
  /// Creates the group's table in `folder` (replacing a file of that name), or opens the one
  /// an earlier group of the run wrote, to append to it; its records go into `workbook` too, a
  /// sheet of its own for each table.
  Table(const std::filesystem::path& folder, const FormGroup& group, WrittenTables& written,
        platform::WorkbookWriter& workbook);

  /// The header record from the group's first form (none: it has no sheet "data"), unless the
  /// file holds one already; handed to be written before the group's first progress line.
  void write_header(const std::optional<FormRow>& header);
  /// The labels the group's forms are held against; empty where the table has no header.
  const HeaderLabels& header() const;
  /// A form's record (a body read that gave a row), noted where it does not fit the header,
  /// where it repeats an earlier record of the table, and where the form's B1 holds a value the
  /// record does not take; throws Error naming the form when the record does not fit in memory.
  void write_record(const FormPath& form, const BodyRead& body);
  /// Writes out the records gathered so far.
  void flush();
  /// Writes them out when the last write is older than `every`: a run killed outright loses no
  /// more than that.
  void flush_if_older_than(std::chrono::milliseconds every);
  /// Writes out what is gathered and closes the file; throws Error naming it.
  void close();
  /// What is noted of its records, for the forms of its group that are only checked once the
  /// table is given up.
  const TableNotes& notes() const { return notes_; }

 private:
  // Writes the row (the table's header: `header`) into the table and the workbook; gives the
  // digests of its fields, and notes of `form` what the workbook cannot hold whole.
  WrittenTables::RecordKey write_row(const FormRow& row, const FormPath& form, bool header = false);

  WrittenTables& written_;
  std::optional<std::size_t> earlier_;  // the table an earlier group wrote into this file
  platform::RecordFile file_;
  platform::CsvWriter csv_;
  platform::WorkbookWriter& workbook_;
  platform::KeepOnTermination keep_;
  std::string first_form_;  // the group's, as a report names it
  const FormPath& first_;   // the group's first form
  TableNotes notes_;
  std::string field_;  // a field's text, its storage reused
  std::chrono::steady_clock::time_point last_flush_ = std::chrono::steady_clock::now();
};

}  // namespace zorva
