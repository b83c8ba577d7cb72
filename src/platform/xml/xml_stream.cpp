#include "platform/xml/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/ascii.h"
#include "platform/xml/element_scanner.h"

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

constexpr std::string_view xml_ns = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view xmlns_ns = "http://www.w3.org/2000/xmlns/";

// Whether a name (already a well-formed XML name) may begin a name: a letter or "_", not a
// digit, "-", "." or a combining mark. Outside ASCII, expat's own tables decide, through the
// probe: a parser that is given the name as a document of one element.
bool starts_a_name(std::string_view name, XML_Parser& probe) {
  const auto first = static_cast<unsigned char>(name.front());
  if (first < 0x80) return first != '-' && first != '.' && (first < '0' || first > '9');
  if (probe == nullptr) probe = XML_ParserCreate("UTF-8");
  if (probe == nullptr) throw Error("out of memory");
  XML_ParserReset(probe, "UTF-8");
  std::string element(1, '<');
  element += name;
  element += "/>";
  return XML_Parse(probe, element.data(), static_cast<int>(element.size()), XML_TRUE) ==
         XML_STATUS_OK;
}

[[noreturn]] void refuse(XML_Error code) {
  throw Error(XML_ErrorString(code));
}

}  // namespace

std::string_view canonical_namespace(std::string_view ns) {
  if (ns == "http://purl.oclc.org/ooxml/spreadsheetml/main")
    return "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  if (ns == "http://purl.oclc.org/ooxml/officeDocument/relationships")
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  return ns;
}

std::string_view XmlAttributes::operator()(std::string_view ns, std::string_view name) const {
  return find(ns, name).value_or(std::string_view());
}

std::optional<std::string_view> XmlAttributes::find(std::string_view ns,
                                                    std::string_view name) const {
  for (const XmlAttribute& a : all_)
    if (a.name == name && a.ns == ns) return a.value;
  return std::nullopt;
}

XmlStream::QName XmlStream::QName::of(const char* name) {
  QName measured;
  const char* at = name;
  for (; *at != 0; ++at) {
    if (*at != ':') continue;
    if (measured.prefixed())
      measured.second_colon = true;
    else
      measured.colon = static_cast<std::size_t>(at - name);
  }
  measured.whole = std::string_view(name, static_cast<std::size_t>(at - name));
  return measured;
}

// A name as the namespaces take it: a prefix and a local part, each a name without a colon.
bool XmlStream::well_formed(const QName& name) {
  if (!name.prefixed()) return true;
  return name.colon != 0 && name.colon + 1 != name.whole.size() && !name.second_colon &&
         starts_a_name(name.local(), probe_);
}

// Where a prefix resolves in the declarations in scope; the xml prefix is always bound.
std::size_t XmlStream::resolve_declared(std::string_view prefix) {
  const auto declared = by_prefix_.find(prefix);
  if (declared != by_prefix_.end() && !declared->second.empty()) return declared->second.back();
  return prefix == "xml" ? xml_binding : unbound;
}

std::size_t XmlStream::resolve(std::string_view prefix) {
  for (std::size_t i = 0; i < recent_count_; ++i)
    if (recent_[i].prefix == prefix) return recent_[i].binding;
  const std::size_t binding = resolve_declared(prefix);
  Recent& slot = recent_[recent_next_];
  slot.prefix.assign(prefix);
  slot.binding = binding;
  recent_next_ = (recent_next_ + 1) % recent_size;
  recent_count_ = std::min(recent_count_ + 1, recent_size);
  return binding;
}

std::string_view XmlStream::namespace_of(std::size_t binding) const {
  if (binding == unbound) return {};
  if (binding == xml_binding) return xml_ns;
  return bindings_[binding].uri;
}

std::string_view XmlStream::declared_namespace_of(std::size_t binding) const {
  if (binding < bindings_.size() && !bindings_[binding].declared.empty())
    return bindings_[binding].declared;
  return namespace_of(binding);
}

// A binding comes into view (change 1) or goes out of it (change -1), in the count of prefixes
// in scope per URI.
void XmlStream::count_visible(std::size_t binding, int change) {
  const std::string_view uri = declared_namespace_of(binding);
  auto counted = visible_per_uri_.find(uri);
  if (counted == visible_per_uri_.end())
    counted = visible_per_uri_.emplace(std::string(uri), 0).first;
  if (change > 0 && ++counted->second == 2) ++shared_uris_;
  if (change < 0 && counted->second-- == 2) --shared_uris_;
  // A URI no prefix in scope names is forgotten: declarations on sibling elements, each out of
  // scope at its end tag, cost nothing once they are gone.
  if (counted->second == 0) visible_per_uri_.erase(counted);
}

void XmlStream::close_name() {
  open_names_.resize(name_starts_.back());
  name_starts_.pop_back();
  open_bindings_.pop_back();
}

void XmlStream::close_scope() {
  if (bindings_.size() > scopes_.back()) forget_recent();
  while (bindings_.size() > scopes_.back()) {
    const auto declared = by_prefix_.find(bindings_.back().prefix);
    auto& places = declared->second;
    count_visible(places.back(), -1);
    places.pop_back();
    if (!places.empty())
      count_visible(places.back(), 1);
    else
      by_prefix_.erase(declared);  // a prefix no longer declared anywhere in scope
    bindings_.pop_back();
  }
  scopes_.pop_back();
}

// The checks are expat's (addBinding).
void XmlStream::declare(std::string_view prefix, std::string_view uri) {
  if (uri.empty() && !prefix.empty()) refuse(XML_ERROR_UNDECLARING_PREFIX);
  if (prefix == "xmlns") refuse(XML_ERROR_RESERVED_PREFIX_XMLNS);
  // Expat's namespace processing joins URI and local name with a separator, "|" here, and
  // refuses a URI that holds it.
  if (uri.find('|') != std::string_view::npos) refuse(XML_ERROR_SYNTAX);
  const bool must_be_xml = prefix == "xml";
  if (must_be_xml != (uri == xml_ns))
    refuse(must_be_xml ? XML_ERROR_RESERVED_PREFIX_XML : XML_ERROR_RESERVED_NAMESPACE_URI);
  if (uri == xmlns_ns) refuse(XML_ERROR_RESERVED_NAMESPACE_URI);
  forget_recent();
  auto places = by_prefix_.find(prefix);
  if (places == by_prefix_.end()) places = by_prefix_.emplace(std::string(prefix), 0).first;
  if (!places->second.empty()) count_visible(places->second.back(), -1);
  places->second.push_back(bindings_.size());
  const std::string_view canonical = canonical_namespace(uri);
  bindings_.push_back({std::string(prefix), std::string(canonical),
                       canonical == uri ? std::string() : std::string(uri)});
  count_visible(bindings_.size() - 1, 1);
}

// What expat's namespace processing checks at a start tag: the names' form, the declarations,
// each prefixed attribute (declared, not twice the same name), and the element's own name.
// Resolves the attributes for the handler and gives where the element's prefix resolves.
std::size_t XmlStream::open_scope(const QName& name, const char** attributes) {
  scopes_.push_back(bindings_.size());
  if (!well_formed(name)) refuse(XML_ERROR_INVALID_TOKEN);
  attributes_.clear();
  prefixed_.clear();
  for (const char** a = attributes; *a != nullptr; a += 2) {
    const QName qname = QName::of(*a);
    if (!qname.prefixed()) {
      if (qname.whole == "xmlns")
        declare({}, a[1]);
      else
        attributes_.push_back({{}, qname.whole, a[1]});
      continue;
    }
    if (!well_formed(qname)) refuse(XML_ERROR_INVALID_TOKEN);
    if (qname.prefix() == "xmlns") {
      declare(qname.local(), a[1]);
      continue;
    }
    // Resolved once every declaration of the tag is in.
    prefixed_.emplace_back(attributes_.size(), qname.prefix());
    attributes_.push_back({{}, qname.local(), a[1]});
  }
  for (const auto& [i, prefix] : prefixed_) {
    const std::size_t binding = resolve(prefix);
    if (binding == unbound) refuse(XML_ERROR_UNBOUND_PREFIX);
    attributes_[i].ns = namespace_of(binding);
  }
  // Two prefixes of one namespace make two names one: a duplicate attribute. (Which refusal
  // comes first does not matter: the cause reported is found by parsing again.)
  if (shared_uris_ > 0 && prefixed_.size() > 1) {
    seen_.clear();
    for (const auto& [i, prefix] : prefixed_)
      seen_.emplace_back(declared_namespace_of(resolve(prefix)), attributes_[i].name);
    std::sort(seen_.begin(), seen_.end());
    if (std::adjacent_find(seen_.begin(), seen_.end()) != seen_.end())
      refuse(XML_ERROR_DUPLICATE_ATTRIBUTE);
  }
  const std::size_t binding = resolve(name.prefix());
  if (name.prefixed() && binding == unbound) refuse(XML_ERROR_UNBOUND_PREFIX);
  return binding;
}

struct XmlStream::Callbacks {
  static void apply(XmlStream& self, Next next) {
    if (next == Next::skip) {
      self.skipping_ = 1;
    } else if (next == Next::pause) {
      XML_StopParser(self.parser_, XML_TRUE);
    } else if (next == Next::stop) {
      self.stopped_ = true;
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
    if (self.failure_ || self.replaying_) return;
    self.open_name_bytes_ += std::strlen(name);
    if (self.scopes_.size() + self.skipping_ >= max_depth ||
        self.open_name_bytes_ > max_open_names) {
      self.failure_ = std::make_exception_ptr(
          self.error(self.open_name_bytes_ > max_open_names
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
      const QName qname = QName::of(name);
      std::size_t binding = unbound;
      try {
        binding = self.open_scope(qname, attributes);
      } catch (const Error& refusal) {
        throw self.namespaced_error(refusal.cause());
      }
      self.name_starts_.push_back(self.open_names_.size());
      self.open_names_ += qname.whole;
      self.open_bindings_.push_back(binding);
      const Next next = self.handler_.start(self.namespace_of(binding), qname.local(),
                                            XmlAttributes(self.attributes_));
      if (next == Next::skip && self.skip_by_ == SkipBy::scan && self.scannable_ &&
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
    if (self.failure_ || self.replaying_) return;
    self.open_name_bytes_ -= std::strlen(name);
    if (self.skipping_ > 0) {
      if (--self.skipping_ == 0) {  // the skipped element's own end
        self.close_scope();
        self.close_name();
      }
      return;
    }
    try {
      const Next next =
          self.handler_.end(self.namespace_of(self.open_bindings_.back()), QName::of(name).local());
      self.close_scope();
      self.close_name();
      apply(self, next);
    } catch (...) {
      fail(self);
    }
  }
  static void text(void* data, const XML_Char* piece, int length) {
    auto& self = *static_cast<XmlStream*>(data);
    if (self.failure_ || self.skipping_ > 0 || self.replaying_) return;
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
      throw self.namespaced_error(XML_ErrorString(XML_ERROR_INVALID_TOKEN));
    } catch (...) {
      fail(self);
    }
  }
  // A document type declaration's names follow the namespaces' rules too: checked by the parse
  // with namespace processing, as far as the declaration goes.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& self = *static_cast<XmlStream*>(data);
    if (self.failure_) return;
    self.scannable_ = false;  // its attribute defaults would not reach a parser started anew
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
    if (encoding == nullptr || self.replaying_) return;
    const std::string name = ascii_lowered(encoding);
    if (name != "utf-8" && name != "us-ascii" && name != "iso-8859-1") self.scannable_ = false;
    if (name != "utf-8") self.encoding_ = encoding;
  }
  // No part of a spreadsheet declares entities; refusing them rules out entity expansion.
  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                     const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& self = *static_cast<XmlStream*>(data);
    self.failure_ =
        std::make_exception_ptr(self.namespaced_error("XML entity declarations are not allowed"));
    XML_StopParser(self.parser_, XML_FALSE);
  }
};

XmlStream::XmlStream(const ZipArchive& archive, std::uint64_t index, std::string part,
                     XmlHandler& handler, SkipBy skip_by)
    : archive_(archive),
      index_(index),
      member_(archive, index, std::move(part)),
      handler_(handler) {
  skip_by_ = skip_by;
  input_ = std::make_unique_for_overwrite<char[]>(member_.piece_size());
  create_parser();
}

void XmlStream::create_parser() {
  parser_ = XML_ParserCreate(encoding_.empty() ? nullptr : encoding_.c_str());
  if (parser_ == nullptr) throw Error("out of memory");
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
  if (probe_ != nullptr) XML_ParserFree(probe_);
}

Error XmlStream::error(std::string_view cause) const {
  return Error("part " + member_.name() + " line " +
               std::to_string(line_base_ + XML_GetCurrentLineNumber(parser_)) + ": " +
               std::string(cause));
}

namespace {

std::uint64_t line_breaks(std::string_view bytes) {
  std::uint64_t breaks = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) ++breaks;
  return breaks;
}

}  // namespace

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
  skipped_end_found_ = false;
  if (const auto end = scanner_->feed(after)) {
    if (*end < least_scanned) {
      scanner_.reset();
      return false;
    }
    input_at_ = input_at_ - after.size() + *end;
    skipped_end_found_ = true;
  }
  tag_end_line_ = line_base_ + XML_GetCurrentLineNumber(parser_) + line_breaks(tag);
  scan_pending_ = true;
  return true;
}

// Scans the skipped element's bytes for its end, then starts a parser anew after it, standing
// inside the elements still open (their start tags replayed to it unseen), its lines counted on
// from the old one's.
void XmlStream::scan_past_skipped() {
  ElementScanner& scanner = *scanner_;
  while (!skipped_end_found_) {
    if (scanner.token_bytes() > max_token) throw error("an XML token longer than 16 MiB");
    if (input_at_ == input_size_ && !refill())     // the part ends inside the element: refused
      throw namespaced_error("no element found");  // as the parse refuses it
    const std::string_view rest(input_.get() + input_at_, input_size_ - input_at_);
    if (const auto end = scanner.feed(rest)) {
      input_at_ += *end;
      skipped_end_found_ = true;
      break;
    }
    input_at_ = input_size_;
  }
  if (scanner.token_bytes() > max_token) throw error("an XML token longer than 16 MiB");
  open_name_bytes_ -= open_names_.size() - name_starts_.back();  // its end tag was scanned past
  close_scope();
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
  replaying_ = true;
  const int replayed = XML_Parse(parser_, open.data(), static_cast<int>(open.size()), XML_FALSE);
  replaying_ = false;
  if (replayed != XML_STATUS_OK) throw error(XML_ErrorString(XML_GetErrorCode(parser_)));
  fed_ = open.size();
  unparsed_ = 0;
}

// Reads the next piece of the part; false at its end.
bool XmlStream::refill() {
  input_at_ = 0;
  input_size_ = member_.read(input_.get(), member_.piece_size());
  if (!started_) {
    // Without a declaration, a byte-order mark or a zero byte in the first two tells UTF-16.
    const auto* first = reinterpret_cast<const unsigned char*>(input_.get());
    if (input_size_ >= 2 &&
        (first[0] == 0xFE || first[0] == 0xFF || first[0] == 0 || first[1] == 0))
      scannable_ = false;
    started_ = true;
  }
  return input_size_ > 0;
}

// True when the parser paused; false when it may take more input; throws on failure.
bool XmlStream::handle(int status) {
  if (failure_) {
    done_ = true;
    std::rethrow_exception(failure_);
  }
  if (status == XML_STATUS_SUSPENDED) {
    suspended_ = true;
    return true;
  }
  if (status == XML_STATUS_ERROR) {
    done_ = true;
    if (stopped_) return false;
    throw namespaced_error(XML_ErrorString(XML_GetErrorCode(parser_)));
  }
  if (fed_final_) done_ = true;
  return false;
}

// A part that fails is parsed once more from its start, with expat's namespace processing, so
// that the failure is the one it reports (its cause and line): for some damage it names another
// cause, or an earlier place, than the parse without it. Only a damaged part goes this way, and
// a part with a document type declaration, whose names only such a parse checks, up to the
// declaration's end.
std::optional<Error> XmlStream::namespaced_failure(bool doctype_only) const {
  XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
  if (parser == nullptr) throw Error("out of memory");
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
  const auto at_line = [&](std::string_view what) {
    return Error("part " + member_.name() + " line " +
                 std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + std::string(what));
  };
  ZipMember member(archive_, index_, member_.name());
  std::uint64_t fed = 0;
  for (bool final = false; !final;) {
    const std::size_t piece = member.piece_size();
    void* buffer = XML_GetBuffer(parser, static_cast<int>(piece));
    if (buffer == nullptr) throw Error("out of memory");
    const std::size_t got = member.read(static_cast<char*>(buffer), piece);
    final = got == 0;
    fed += got;
    if (XML_ParseBuffer(parser, static_cast<int>(got), final) == XML_STATUS_ERROR) {
      if (outcome.doctype_done) return std::nullopt;
      if (outcome.entity) return at_line("XML entity declarations are not allowed");
      return at_line(XML_ErrorString(XML_GetErrorCode(parser)));
    }
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    if (!final && fed > static_cast<std::uint64_t>(std::max<XML_Index>(at, 0)) + max_token)
      return at_line("an XML token longer than 16 MiB");
  }
  return std::nullopt;
}

Error XmlStream::namespaced_error(std::string_view cause) const {
  // Accepted with namespaces: the cause found without them stands.
  return namespaced_failure(false).value_or(error(cause));
}

bool XmlStream::advance() {
  if (done_) return false;
  bool paused = false;
  if (suspended_) {
    suspended_ = false;
    paused = handle(XML_ResumeParser(parser_));
  }
  for (;;) {
    if (paused) {
      if (!scan_pending_) return true;
      scan_pending_ = false;
      suspended_ = false;
      scan_past_skipped();
    }
    if (done_) return false;
    if (input_at_ == input_size_) refill();
    // A token under way is scanned again from its start with each feed: feeds at least twice
    // its size keep that linear.
    const std::size_t got =
        std::min(std::max<std::size_t>(feed_size, 2 * unparsed_), input_size_ - input_at_);
    fed_final_ = got == 0;
    if (fed_final_) {
      paused = handle(XML_Parse(parser_, nullptr, 0, XML_TRUE));
    } else {
      void* buffer = XML_GetBuffer(parser_, static_cast<int>(got));
      if (buffer == nullptr) throw error("out of memory");
      std::memcpy(buffer, input_.get() + input_at_, got);
      input_at_ += got;
      fed_ += got;
      paused = handle(XML_ParseBuffer(parser_, static_cast<int>(got), XML_FALSE));
    }
    if (paused) continue;
    const auto at =
        static_cast<std::uint64_t>(std::max<XML_Index>(XML_GetCurrentByteIndex(parser_), 0));
    unparsed_ = fed_ > at ? fed_ - at : 0;
    if (!done_ && unparsed_ > max_token) throw error("an XML token longer than 16 MiB");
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
  done_ = true;
}

}  // namespace zorva::platform
