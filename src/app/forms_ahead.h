// The forms of a run read and parsed ahead of their turn, on the reading threads, and taken by
// the run in its order: what it prints, writes and fails stays the sequence it would be.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "app/read_order.h"
#include "forms/labels.h"
#include "forms/read_file.h"
#include "platform/os/read_ahead.h"

namespace zorva {

class FormsAhead {
 public:
  /// Starts reading and parsing the reads of `order` (which must outlive this), within `bounds`.
  FormsAhead(const std::vector<FormRead>& order, std::size_t groups,
             platform::ReadAhead::Bounds bounds);
  FormsAhead(const FormsAhead&) = delete;
  FormsAhead& operator=(const FormsAhead&) = delete;
  /// Wakes the parses that wait for a header, drops what is not begun and waits for the parses
  /// under way; not for a read under way, which a drive that stopped answering may never end.
  ~FormsAhead();

  /// Whether taking the next read would wait for it.
  bool would_wait() { return ahead_.would_wait(); }
  /// The next read of the order, the header read at `index`: what read_header gives, or its
  /// failure (or its file's) thrown.
  std::optional<FormRow> take_header(std::size_t index);
  /// The next read of the order, the body read at `index`: what read_body gives against the
  /// header its group's table was given (publish_header), or its failure thrown.
  BodyRead take_body(std::size_t index);
  /// The next read of the order, the one at `index`, taken unused: a failure of its file's read
  /// is thrown.
  void skip(std::size_t index);
  /// The labels the forms of a group are held against, once the run has written its table's
  /// header: the parses of its bodies wait for them.
  void publish_header(std::size_t group, const HeaderLabels& header);
  /// From now on the forms are only checked: no parse of a group up to `group` waits for a header
  /// any more; those of the groups after it wait for the headers the check publishes.
  void check_only(std::size_t group);

 private:
  struct Parsed {
    BodyRead body;
    platform::FileBytes bytes;  // of a read the run parses itself
  };
  bool parsed_by_the_run(std::size_t index) const;
  // Whether the read at `index` is the body read of a group's first form, right after its header
  // read, whose bytes it takes: the form is read once.
  bool reuses_header_read(std::size_t index) const;
  // Takes the read at `index` from the read-ahead, keeping its bytes (or its read's failure) for
  // the body read after it where that reuses them; whether it did.
  bool take_read(std::size_t index);
  void parse(std::size_t index, platform::FileBytes& bytes);
  const HeaderLabels& header_of(std::size_t group);

  const std::vector<FormRead>& order_;
  // A ring of the reads in flight, by index of the order: each written by one parse, then taken.
  std::vector<Parsed> parsed_;
  std::mutex mutex_;
  std::condition_variable published_;
  std::vector<std::optional<HeaderLabels>> headers_;  // by group
  bool closing_ = false;
  // Parses at once at most, however many reads are in flight on a slow drive: each holds a
  // parser's memory.
  const unsigned most_parses_;
  unsigned parsing_ = 0;
  // What the forms parsed at once may hold, at most: a parse holds up to three times what its
  // XML inflates to (a long text in the parser's buffer, in the reader's and in its value). Forms
  // of a few hundred kilobytes of XML never meet the bound.
  static constexpr std::uint64_t parse_bytes_room = 96ull << 20;
  static constexpr std::uint64_t parse_bytes_per_xml_byte = 3;
  std::uint64_t parse_bytes_ = 0;
  std::condition_variable parse_room_;
  platform::FileBytes kept_;         // a header read's bytes, for the body read after it
  std::exception_ptr kept_failure_;  // or the failure of its read
  platform::ReadAhead ahead_;        // last: its threads use all of the above
};

}  // namespace zorva
