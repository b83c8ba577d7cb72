#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/xml/element_scanner.h"
#include "platform/xml/xml_events.h"
#include "platform/xml/xml_namespaces.h"
#include "platform/zip/zip_archive.h"

struct XML_ParserStruct;

namespace zorva::platform {

/// Parses one zip member with expat as it is inflated, in pieces, as far as the handler asks.
class XmlStream {
 public:
  XmlStream(const ZipArchive& archive, std::uint64_t index, std::string part, XmlHandler& handler,
            SkipBy skip_by = SkipBy::scan);
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  ~XmlStream();

  /// Parses on until the handler pauses (true) or the part ends or the handler stops (false).
  bool advance();
  /// Parses the whole part, or as far as the handler stops it, then finishes it.
  void run();
  /// Reads the rest of the part unparsed, so that its CRC-32 is checked: what a handler took
  /// from the part never comes from damaged bytes, however early the parse stopped. The parse
  /// ends here.
  void finish();

  /// A failure at the current place of the part.
  Error error(Failure kind, std::string_view cause) const;
  /// Throws the zip's failure where the part's bytes are damaged (its CRC fails), reading it
  /// again from its start: what its damaged bytes then say is not the cause.
  void throw_if_damaged() const;

 private:
  struct Callbacks;

  // Where the feeding of the parser stands.
  enum class Feed {
    fresh,             // nothing read of the part yet
    parsing,           // the parser takes the next piece
    suspended,         // paused by the handler (or for a scan); resumed by the next advance()
    suspended_at_end,  // the same, the part's end already given to the parser
    stopping,          // stopped by the handler: the parser's abort is no failure
    done,              // at the part's end, stopped, failed or finished
  };
  // Where the skipping of an element by scanning stands (see take_skipped_tag).
  enum class Scan {
    off,        // not for this part: skipped by parsing, not UTF-8, or a document type
    ready,      // the next element skipped may be scanned past
    to_end,     // the parser paused at a skipped element's start tag; its end lies ahead
    end_found,  // the same, its end already found in the bytes the parser holds
    replaying,  // a new parser is given the start tags of the elements still open
  };

  bool feed_piece();
  bool paused_after(int expat_status, bool final);
  bool scan_pending() const;
  void create_parser();
  bool replayable() const;
  bool take_skipped_tag();
  void scan_past_skipped();
  void close_name();
  std::optional<Error> namespaced_failure(bool doctype_only) const;
  Error namespaced_error(Failure kind, std::string_view cause) const;

  XmlNamespaces namespaces_;
  std::uint64_t skipping_ = 0;       // the depth inside an element skipped by parsing, or 0
  std::size_t open_name_bytes_ = 0;  // of the names of the elements open, skipped ones too

  // Skipping by scanning: the open elements' names (for a new parser to stand where the old one
  // stood), the scan under way, and the lines before the new parser's first.
  Scan scan_ = Scan::ready;
  std::string encoding_;  // as the part declares it; empty for UTF-8
  std::string open_names_;
  std::vector<std::size_t> name_starts_;
  std::optional<ElementScanner> scanner_;
  std::uint64_t tag_end_line_ = 0;
  std::uint64_t line_base_ = 0;

  // The piece of the part read last, and how much of it the parser was given.
  bool refill();
  std::unique_ptr<char[]> input_;
  std::size_t input_size_ = 0;
  std::size_t input_at_ = 0;

  const ZipArchive& archive_;
  std::uint64_t index_;
  ZipMember member_;
  XmlHandler& handler_;
  XML_ParserStruct* parser_ = nullptr;
  std::exception_ptr failure_;
  Feed feed_ = Feed::fresh;
  std::uint64_t fed_ = 0;
  std::uint64_t unparsed_ = 0;  // of what the parser was given, after its place
};

}  // namespace zorva::platform
