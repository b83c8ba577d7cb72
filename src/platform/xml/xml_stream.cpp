#include "platform/xml/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/ascii.h"
#include "platform/xml/element_scanner.h"
#include "platform/xml/expat_failure.h"
#include "platform/xml/line_breaks.h"
#include "platform/xml/parser_salt.h"

namespace zorva::platform {
namespace {

// Expat holds a whole token (a tag, a comment, a processing instruction) in its buffer; a part
// whose next event lies further ahead than this is refused rather than buffered.
constexpr std::uint64_t max_token = 16ull << 20;

// The parser keeps each open element: a few kilobytes of nested start tags would cost it
// gigabytes. Spreadsheet parts nest a dozen deep; this bound costs the parser some 20 MB.
constexpr std::size_t max_depth = 100'000;
// And each open element's name: long names nested deep cost as much again, whatever the depth.
constexpr std::size_t max_open_names = 4u << 20;

// The parser is given a piece of the part at a time: small, so that the bytes a new parser
// (after a skipped element) is given again stay few.
constexpr std::size_t feed_size = 4 << 10;

// An element to skip that ends within this many bytes is parsed past: a parser started anew
// costs about as much as parsing that much.
constexpr std::size_t least_scanned = 1 << 10;

// A parser started anew is given the start tags of the elements still open; where their names
// come to more than this, an element to skip is parsed past instead, so that no new parser
// costs more than a bounded replay however deep a document nests.
constexpr std::size_t most_replayed = 4 << 10;

}  // namespace

void XmlStream::close_name() {
  open_names_.resize(name_starts_.back());
  name_starts_.pop_back();
}

struct XmlStream::Callbacks {
  static void apply(XmlStream& self, Next next) {
    if (next == Next::skip) {
      self.skipping_ = 1;
    } else if (next == Next::pause) {
      XML_StopParser(self.parser_, XML_TRUE);
    } else if (next == Next::stop) {
      self.feed_ = Feed::stopping;
      XML_StopParser(self.parser_, XML_FALSE);
    }
  }
  // The first failure is the one to report: expat may still call a handler or two for the
  // token in hand after it was told to stop.
  static void fail(XmlStream& self) {
    if (!self.failure_) self.failure_ = std::current_exception();
    XML_StopParser(self.parser_, XML_FALSE);
  }
  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<XmlStream*>(data);
    if (self.failure_ || self.scan_ == Scan::replaying) return;
    const std::string_view qualified(name);
    self.open_name_bytes_ += qualified.size();
    if (self.namespaces_.depth() + self.skipping_ >= max_depth ||
        self.open_name_bytes_ > max_open_names) {
      self.failure_ = std::make_exception_ptr(
          self.error(Failure::nested_too_deep,
                     self.open_name_bytes_ > max_open_names
                         ? "XML elements nested past 4 MiB of open names"
                         : "XML elements nested more than " + std::to_string(max_depth) + " deep"));
      XML_StopParser(self.parser_, XML_FALSE);
      return;
    }
    if (self.skipping_ > 0) {
      ++self.skipping_;
      return;
    }
    try {
      try {
        self.namespaces_.open(name, attributes);
      } catch (const Error& refusal) {
        throw self.namespaced_error(refusal.kind(), refusal.cause());
      }
      self.name_starts_.push_back(self.open_names_.size());
      self.open_names_ += qualified;
      const Next next = self.handler_.start(self.namespaces_.element_namespace(),
                                            XmlNamespaces::local_name(qualified),
                                            XmlAttributes(self.namespaces_.attributes()));
      if (next == Next::skip && self.scan_ == Scan::ready &&
          self.open_names_.size() <= most_replayed && self.replayable() &&
          self.take_skipped_tag()) {
        XML_StopParser(self.parser_, XML_TRUE);
        return;
      }
      apply(self, next);
    } catch (...) {
      fail(self);
    }
  }
  static void end(void* data, const XML_Char* name) {
    auto& self = *static_cast<XmlStream*>(data);
    if (self.failure_ || self.scan_ == Scan::replaying) return;
    const std::string_view qualified(name);
    self.open_name_bytes_ -= qualified.size();
    if (self.skipping_ > 0) {
      if (--self.skipping_ == 0) {  // the skipped element's own end
        self.namespaces_.close();
        self.close_name();
      }
      return;
    }
    try {
      const Next next = self.handler_.end(self.namespaces_.element_namespace(),
                                          XmlNamespaces::local_name(qualified));
      self.namespaces_.close();
      self.close_name();
      apply(self, next);
    } catch (...) {
      fail(self);
    }
  }
  static void text(void* data, const XML_Char* piece, int length) {
    auto& self = *static_cast<XmlStream*>(data);
    if (self.failure_ || self.skipping_ > 0 || self.scan_ == Scan::replaying) return;
    try {
      self.handler_.text(std::string_view(piece, static_cast<std::size_t>(length)));
    } catch (...) {
      fail(self);
    }
  }
  // With namespaces, a processing instruction's target has no colon.
  static void instruction(void* data, const XML_Char* target, const XML_Char*) {
    auto& self = *static_cast<XmlStream*>(data);
    if (self.failure_ || std::string_view(target).find(':') == std::string_view::npos) return;
    try {
      throw self.namespaced_error(Failure::damaged, XML_ErrorString(XML_ERROR_INVALID_TOKEN));
    } catch (...) {
      fail(self);
    }
  }
  // A document type declaration's names follow the namespaces' rules too: checked by the parse
  // with namespace processing, as far as the declaration goes.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& self = *static_cast<XmlStream*>(data);
    if (self.failure_) return;
    self.scan_ = Scan::off;  // its attribute defaults would not reach a parser started anew
    try {
      if (auto failure = self.namespaced_failure(true)) throw std::move(*failure);
    } catch (...) {
      fail(self);
    }
  }
  // The scan reads bytes as UTF-8 (or another encoding that keeps ASCII as it is); a parser
  // started after a skip is told the encoding declared here, which it never sees.
  static void declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    auto& self = *static_cast<XmlStream*>(data);
    if (encoding == nullptr || self.scan_ == Scan::replaying) return;
    const std::string name = ascii_lowered(encoding);
    if (name != "utf-8" && name != "us-ascii" && name != "iso-8859-1") self.scan_ = Scan::off;
    if (name != "utf-8") self.encoding_ = encoding;
  }
  // No part of a spreadsheet declares entities; refusing them rules out entity expansion.
  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                     const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& self = *static_cast<XmlStream*>(data);
    self.failure_ = std::make_exception_ptr(self.namespaced_error(
        Failure::entity_declarations, "XML entity declarations are not allowed"));
    XML_StopParser(self.parser_, XML_FALSE);
  }
};

XmlStream::XmlStream(const ZipArchive& archive, std::uint64_t index, std::string part,
                     XmlHandler& handler, SkipBy skip_by)
    : archive_(archive),
      index_(index),
      member_(archive, index, std::move(part)),
      handler_(handler) {
  if (skip_by == SkipBy::parse) scan_ = Scan::off;
  input_ = std::make_unique_for_overwrite<char[]>(member_.piece_size());
  create_parser();
}

void XmlStream::create_parser() {
  parser_ = XML_ParserCreate(encoding_.empty() ? nullptr : encoding_.c_str());
  if (parser_ == nullptr) throw Error(Failure::out_of_memory, out_of_memory);
  salt_parser(parser_);
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, Callbacks::start, Callbacks::end);
  XML_SetCharacterDataHandler(parser_, Callbacks::text);
  XML_SetEntityDeclHandler(parser_, Callbacks::entity);
  XML_SetProcessingInstructionHandler(parser_, Callbacks::instruction);
  XML_SetStartDoctypeDeclHandler(parser_, Callbacks::doctype);
  XML_SetXmlDeclHandler(parser_, Callbacks::declaration);
}

XmlStream::~XmlStream() {
  XML_ParserFree(parser_);
}

Error XmlStream::error(Failure kind, std::string_view cause) const {
  return Error(kind, "part " + member_.name() + " line " +
                         std::to_string(line_base_ + XML_GetCurrentLineNumber(parser_)) + ": " +
                         std::string(cause));
}

// The open elements' names are replayed to a new parser as the bytes expat gave them, UTF-8:
// under another declared encoding only names in ASCII read the same.
bool XmlStream::replayable() const {
  return encoding_.empty() || std::all_of(open_names_.begin(), open_names_.end(), [](char ch) {
           return static_cast<unsigned char>(ch) < 0x80;
         });
}

// Inside the start callback of an element to skip. The bytes after its start tag that the
// parser holds (a suffix of what it was given last) are scanned first: an element that ends
// soon among them is skipped by the parser, which has them already. A longer one is scanned to
// its end, and a parser is started anew after it (scan_past_skipped). Each new parser stands
// for at least least_scanned bytes scanned or a feed of its own, so that starting parsers costs
// no more than the bytes read.
bool XmlStream::take_skipped_tag() {
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(parser_, &offset, &size);
  const int count = XML_GetCurrentByteCount(parser_);
  if (context == nullptr || count <= 0 || offset + count > size) return false;
  const std::string_view tag(context + offset, static_cast<std::size_t>(count));
  if (tag.ends_with("/>")) return false;
  const std::string_view after(context + offset + count,
                               static_cast<std::size_t>(size - offset - count));
  if (after.size() > input_at_) return false;
  scanner_.emplace();
  scan_ = Scan::to_end;
  if (const auto end = scanner_->feed(after)) {
    if (*end < least_scanned) {
      scanner_.reset();
      scan_ = Scan::ready;
      return false;
    }
    input_at_ = input_at_ - after.size() + *end;
    scan_ = Scan::end_found;
  }
  LineBreaks in_tag;
  in_tag.take(tag);
  tag_end_line_ = line_base_ + XML_GetCurrentLineNumber(parser_) + in_tag.count();
  return true;
}

// Scans the skipped element's bytes for its end, then starts a parser anew after it, standing
// inside the elements still open (their start tags replayed to it unseen), its lines counted on
// from the old one's.
void XmlStream::scan_past_skipped() {
  ElementScanner& scanner = *scanner_;
  while (scan_ == Scan::to_end) {
    if (scanner.token_bytes() > max_token)
      throw error(Failure::too_much_text, "an XML token longer than 16 MiB");
    if (input_at_ == input_size_ && !refill())  // the part ends inside the element: refused
      throw namespaced_error(Failure::damaged, "no element found");  // as the parse refuses it
    const std::string_view rest(input_.get() + input_at_, input_size_ - input_at_);
    if (const auto end = scanner.feed(rest)) {
      input_at_ += *end;
      scan_ = Scan::end_found;
      break;
    }
    input_at_ = input_size_;
  }
  if (scanner.token_bytes() > max_token)
    throw error(Failure::too_much_text, "an XML token longer than 16 MiB");
  open_name_bytes_ -= open_names_.size() - name_starts_.back();  // its end tag was scanned past
  namespaces_.close();
  close_name();
  const std::uint64_t line = tag_end_line_ + scanner.line_breaks();
  scanner_.reset();
  XML_ParserFree(parser_);
  parser_ = nullptr;
  create_parser();
  line_base_ = line - 1;
  std::string open;
  for (std::size_t i = 0; i < name_starts_.size(); ++i) {
    const std::size_t end = i + 1 < name_starts_.size() ? name_starts_[i + 1] : open_names_.size();
    open += '<';
    open.append(open_names_, name_starts_[i], end - name_starts_[i]);
    open += '>';
  }
  scan_ = Scan::replaying;
  const int replayed = XML_Parse(parser_, open.data(), static_cast<int>(open.size()), XML_FALSE);
  scan_ = Scan::ready;
  if (replayed != XML_STATUS_OK) {
    const XML_Error code = XML_GetErrorCode(parser_);
    throw error(xml_failure(code), XML_ErrorString(code));
  }
  feed_ = Feed::parsing;
  fed_ = open.size();
  unparsed_ = 0;
}

// Reads the next piece of the part; false at its end.
bool XmlStream::refill() {
  input_at_ = 0;
  input_size_ = member_.read(input_.get(), member_.piece_size());
  if (feed_ == Feed::fresh) {
    // Without a declaration, a byte-order mark or a zero byte in the first two tells UTF-16.
    const auto* first = reinterpret_cast<const unsigned char*>(input_.get());
    if (input_size_ >= 2 &&
        (first[0] == 0xFE || first[0] == 0xFF || first[0] == 0 || first[1] == 0))
      scan_ = Scan::off;
    feed_ = Feed::parsing;
  }
  return input_size_ > 0;
}

// After a call of the parser: true when the handler paused it; false when it may take more
// input or the part is done; throws the failure of the part.
bool XmlStream::paused_after(int expat_status, bool final) {
  if (failure_) {
    feed_ = Feed::done;
    throw_if_damaged();
    std::rethrow_exception(failure_);
  }
  switch (expat_status) {
    case XML_STATUS_SUSPENDED:
      feed_ = final ? Feed::suspended_at_end : Feed::suspended;
      return true;
    case XML_STATUS_ERROR: {
      const bool stopped = feed_ == Feed::stopping;
      feed_ = Feed::done;
      if (stopped) return false;
      const XML_Error code = XML_GetErrorCode(parser_);
      throw namespaced_error(xml_failure(code), XML_ErrorString(code));
    }
    default:
      if (final) feed_ = Feed::done;
      return false;
  }
}

// A part that fails is parsed once more from its start, with expat's namespace processing, so
// that the failure is the one it reports (its cause and line): for some damage it names another
// cause, or an earlier place, than the parse without it. Only a damaged part goes this way, and
// a part with a document type declaration, whose names only such a parse checks, up to the
// declaration's end.
std::optional<Error> XmlStream::namespaced_failure(bool doctype_only) const {
  XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
  if (parser == nullptr) throw Error(Failure::out_of_memory, out_of_memory);
  salt_parser(parser);
  struct Free {
    XML_Parser parser;
    ~Free() { XML_ParserFree(parser); }
  } free{parser};
  struct Outcome {
    XML_Parser parser;
    bool entity = false;
    bool doctype_done = false;
  } outcome{parser};
  XML_SetUserData(parser, &outcome);
  XML_SetEntityDeclHandler(
      parser, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                 const XML_Char*, const XML_Char*, const XML_Char*) {
        auto& self = *static_cast<Outcome*>(data);
        self.entity = true;
        XML_StopParser(self.parser, XML_FALSE);
      });
  if (doctype_only) {
    XML_SetEndDoctypeDeclHandler(parser, [](void* data) {
      auto& self = *static_cast<Outcome*>(data);
      self.doctype_done = true;
      XML_StopParser(self.parser, XML_FALSE);
    });
  }
  const auto at_line = [&](Failure kind, std::string_view what) {
    return Error(kind, "part " + member_.name() + " line " +
                           std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                           std::string(what));
  };
  ZipMember member(archive_, index_, member_.name());
  std::uint64_t fed = 0;
  for (bool final = false; !final;) {
    const std::size_t piece = member.piece_size();
    void* buffer = XML_GetBuffer(parser, static_cast<int>(piece));
    if (buffer == nullptr) throw Error(Failure::out_of_memory, out_of_memory);
    const std::size_t got = member.read(static_cast<char*>(buffer), piece);
    final = got == 0;
    fed += got;
    if (XML_ParseBuffer(parser, static_cast<int>(got), final) == XML_STATUS_ERROR) {
      if (outcome.doctype_done) return std::nullopt;
      if (outcome.entity)
        return at_line(Failure::entity_declarations, "XML entity declarations are not allowed");
      const XML_Error code = XML_GetErrorCode(parser);
      return at_line(xml_failure(code), XML_ErrorString(code));
    }
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    if (!final && fed > static_cast<std::uint64_t>(std::max<XML_Index>(at, 0)) + max_token)
      return at_line(Failure::too_much_text, "an XML token longer than 16 MiB");
  }
  return std::nullopt;
}

Error XmlStream::namespaced_error(Failure kind, std::string_view cause) const {
  throw_if_damaged();
  // Accepted with namespaces: the cause found without them stands.
  return namespaced_failure(false).value_or(error(kind, cause));
}

// What the part holds is refused for damaged bytes first: a part whose CRC fails is damaged,
// whatever its bytes then say as XML or as values. A part that declares more than any form's
// part holds is not read again: its failure is the bound it met.
void XmlStream::throw_if_damaged() const {
  constexpr std::uint64_t most_checked = 64ull << 20;
  if (member_.declared_size().value_or(most_checked + 1) > most_checked) return;
  ZipMember member(archive_, index_, member_.name());
  const std::unique_ptr<char[]> buffer =
      std::make_unique_for_overwrite<char[]>(member.piece_size());
  member.read_rest(buffer.get(), member.piece_size());
}

bool XmlStream::scan_pending() const {
  return scan_ == Scan::to_end || scan_ == Scan::end_found;
}

// Gives the parser the next piece of the part, or at its end the final call; true when the
// parser paused.
bool XmlStream::feed_piece() {
  if (input_at_ == input_size_) refill();
  // A token under way is scanned again from its start with each feed: feeds at least twice its
  // size keep that linear.
  const std::size_t got =
      std::min(std::max<std::size_t>(feed_size, 2 * unparsed_), input_size_ - input_at_);
  if (got == 0) return paused_after(XML_Parse(parser_, nullptr, 0, XML_TRUE), true);
  void* buffer = XML_GetBuffer(parser_, static_cast<int>(got));
  if (buffer == nullptr) throw error(Failure::out_of_memory, out_of_memory);
  std::memcpy(buffer, input_.get() + input_at_, got);
  input_at_ += got;
  fed_ += got;
  if (paused_after(XML_ParseBuffer(parser_, static_cast<int>(got), XML_FALSE), false)) return true;
  const auto at =
      static_cast<std::uint64_t>(std::max<XML_Index>(XML_GetCurrentByteIndex(parser_), 0));
  unparsed_ = fed_ > at ? fed_ - at : 0;
  if (feed_ != Feed::done && unparsed_ > max_token)
    throw error(Failure::too_much_text, "an XML token longer than 16 MiB");
  return false;
}

bool XmlStream::advance() {
  if (feed_ == Feed::suspended || feed_ == Feed::suspended_at_end) {  // the handler paused it
    const bool final = feed_ == Feed::suspended_at_end;
    feed_ = Feed::parsing;
    if (paused_after(XML_ResumeParser(parser_), final) && !scan_pending()) return true;
  }
  for (;;) {
    switch (feed_) {
      case Feed::suspended:
      case Feed::suspended_at_end:  // at the start tag of an element to scan past
        scan_past_skipped();
        break;
      case Feed::fresh:
      case Feed::parsing:
        if (feed_piece() && !scan_pending()) return true;
        break;
      case Feed::stopping:
      case Feed::done:
        return false;
    }
  }
}

void XmlStream::run() {
  while (advance()) {
  }
  finish();
}

void XmlStream::finish() {
  member_.read_rest(input_.get(), member_.piece_size());
  input_at_ = input_size_ = 0;
  feed_ = Feed::done;
}

}  // namespace zorva::platform
