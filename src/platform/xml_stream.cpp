#include "platform/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/element_scanner.h"

namespace zorva::platform {
namespace {

constexpr int chunk_size = 64 * 1024;
// Expat holds a whole token (a tag, a comment, a processing instruction) in its buffer; a part
// whose next event lies further ahead than this is refused rather than buffered.
constexpr std::uint64_t max_token = 16ull << 20;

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

// A name as the namespaces take it: a prefix and a local part, each a name without a colon.
bool well_formed_qname(std::string_view qname, XML_Parser& probe) {
  const std::size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return true;
  return colon != 0 && colon + 1 != qname.size() &&
         qname.find(':', colon + 1) == std::string_view::npos &&
         starts_a_name(qname.substr(colon + 1), probe);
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

void append_value_text(std::string& text, std::string_view piece) {
  if (text.size() + piece.size() > max_value_text) throw Error("a text longer than 16 MiB");
  text += piece;
}

std::string_view XmlAttributes::operator()(std::string_view ns, std::string_view name) const {
  for (const XmlAttribute& a : all_)
    if (a.name == name && a.ns == ns) return a.value;
  return {};
}

std::string_view XmlStream::resolve(std::string_view prefix) const {
  const auto declared = by_prefix_.find(std::string(prefix));
  if (declared != by_prefix_.end() && !declared->second.empty())
    return bindings_[declared->second.back()].uri;
  return prefix == "xml" ? xml_ns : std::string_view();
}

void XmlStream::close_name() {
  open_names_.resize(name_starts_.back());
  name_starts_.pop_back();
}

void XmlStream::close_scope() {
  while (bindings_.size() > scopes_.back()) {
    by_prefix_[bindings_.back().prefix].pop_back();
    bindings_.pop_back();
  }
  scopes_.pop_back();
}

// The namespace of an element or attribute name, and its local part; refuses a prefix that is
// not declared.
std::string_view XmlStream::element_namespace(std::string_view qname,
                                              std::string_view& local) const {
  const std::size_t colon = qname.find(':');
  if (colon == std::string_view::npos) {
    local = qname;
    return resolve({});
  }
  local = qname.substr(colon + 1);
  const std::string_view ns = resolve(qname.substr(0, colon));
  if (ns.empty()) refuse(XML_ERROR_UNBOUND_PREFIX);
  return ns;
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
  by_prefix_[std::string(prefix)].push_back(bindings_.size());
  bindings_.push_back({std::string(prefix), std::string(canonical_namespace(uri))});
}

// What expat's namespace processing checks at a start tag: the names' form, the declarations,
// each prefixed attribute (declared, not twice the same name), and the element's own name.
// Resolves the attributes for the handler and gives the element's namespace and local name.
std::string_view XmlStream::open_scope(const char* name, const char** attributes,
                                       std::string_view& local) {
  scopes_.push_back(bindings_.size());
  if (!well_formed_qname(name, probe_)) refuse(XML_ERROR_INVALID_TOKEN);
  for (const char** a = attributes; *a != nullptr; a += 2) {
    const std::string_view qname = *a;
    if (!well_formed_qname(qname, probe_)) refuse(XML_ERROR_INVALID_TOKEN);
    if (qname == "xmlns")
      declare({}, a[1]);
    else if (qname.starts_with("xmlns:"))
      declare(qname.substr(6), a[1]);
  }
  attributes_.clear();
  seen_.clear();
  for (const char** a = attributes; *a != nullptr; a += 2) {
    const std::string_view qname = *a;
    if (qname == "xmlns" || qname.starts_with("xmlns:")) continue;
    if (qname.find(':') == std::string_view::npos) {
      attributes_.push_back({{}, qname, a[1]});
      continue;
    }
    std::string_view attribute_local;
    const std::string_view ns = element_namespace(qname, attribute_local);
    attributes_.push_back({ns, attribute_local, a[1]});
    seen_.emplace_back(ns, attribute_local);
  }
  // Two prefixes of one namespace make two names one: a duplicate attribute. (Which refusal
  // comes first does not matter: the cause reported is found by parsing again.)
  if (seen_.size() > 1) {
    std::sort(seen_.begin(), seen_.end());
    if (std::adjacent_find(seen_.begin(), seen_.end()) != seen_.end())
      refuse(XML_ERROR_DUPLICATE_ATTRIBUTE);
  }
  return element_namespace(name, local);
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
    if (self.skipping_ > 0) {
      ++self.skipping_;
      return;
    }
    try {
      std::string_view local;
      std::string_view ns;
      try {
        ns = self.open_scope(name, attributes, local);
      } catch (const Error& refusal) {
        throw self.namespaced_error(refusal.cause());
      }
      self.name_starts_.push_back(self.open_names_.size());
      self.open_names_ += name;
      const Next next = self.handler_.start(ns, local, XmlAttributes(self.attributes_));
      if (next == Next::skip && self.skip_by_ == SkipBy::scan && self.scannable_ &&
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
    if (self.skipping_ > 0) {
      if (--self.skipping_ == 0) {  // the skipped element's own end
        self.close_scope();
        self.close_name();
      }
      return;
    }
    try {
      std::string_view local;
      const std::string_view ns = self.element_namespace(name, local);
      const Next next = self.handler_.end(ns, local);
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
  // The scan reads bytes as UTF-8 (or another encoding that keeps ASCII as it is).
  static void declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    auto& self = *static_cast<XmlStream*>(data);
    if (encoding == nullptr) return;
    std::string name(encoding);
    for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    if (name != "UTF-8" && name != "US-ASCII" && name != "ISO-8859-1") self.scannable_ = false;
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
  create_parser();
}

void XmlStream::create_parser() {
  parser_ = XML_ParserCreate(nullptr);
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

// Inside the start callback of an element to skip: keeps what the parser holds after its start
// tag, for the scan. An empty element has nothing to skip.
bool XmlStream::take_skipped_tag() {
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(parser_, &offset, &size);
  const int count = XML_GetCurrentByteCount(parser_);
  if (context == nullptr || count <= 0 || offset + count > size) return false;
  const std::string_view tag(context + offset, static_cast<std::size_t>(count));
  if (tag.ends_with("/>")) return false;
  tag_end_line_ = line_base_ + XML_GetCurrentLineNumber(parser_) + line_breaks(tag);
  after_tag_.assign(context + offset + count, static_cast<std::size_t>(size - offset - count));
  scan_pending_ = true;
  return true;
}

// Scans the skipped element's bytes for its end, then starts a parser anew after it, standing
// inside the elements still open (their start tags replayed to it unseen), its lines counted on
// from the old one's.
void XmlStream::scan_past_skipped() {
  ElementScanner scanner;
  std::string rest;
  if (const auto end = scanner.feed(after_tag_)) {
    rest = after_tag_.substr(*end);
  } else {
    std::string piece(chunk_size, '\0');
    for (;;) {
      if (scanner.token_bytes() > max_token) throw error("an XML token longer than 16 MiB");
      const std::size_t got = member_.read(piece.data(), chunk_size);
      // The part ends inside the element: refused as the parse refuses it.
      if (got == 0) throw namespaced_error("no element found");
      if (const auto end = scanner.feed(std::string_view(piece.data(), got))) {
        rest.assign(piece.data() + *end, got - *end);
        break;
      }
    }
  }
  if (scanner.token_bytes() > max_token) throw error("an XML token longer than 16 MiB");
  after_tag_ = std::string();
  close_scope();
  close_name();
  const std::uint64_t line = tag_end_line_ + scanner.line_breaks();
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
  pending_ = std::move(rest);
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
    void* buffer = XML_GetBuffer(parser, chunk_size);
    if (buffer == nullptr) throw Error("out of memory");
    const std::size_t got = member.read(static_cast<char*>(buffer), chunk_size);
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
    std::size_t got = 0;
    void* buffer = XML_GetBuffer(
        parser_, static_cast<int>(std::max<std::size_t>(pending_.size(), chunk_size)));
    if (buffer == nullptr) throw error("out of memory");
    if (!pending_.empty()) {
      got = pending_.size();
      std::memcpy(buffer, pending_.data(), got);
      pending_.clear();
    } else {
      got = member_.read(static_cast<char*>(buffer), chunk_size);
      if (!started_) {
        // Without a declaration, a byte-order mark or a zero byte in the first two tells UTF-16.
        const auto* first = static_cast<const unsigned char*>(buffer);
        if (got >= 2 && (first[0] == 0xFE || first[0] == 0xFF || first[0] == 0 || first[1] == 0))
          scannable_ = false;
        started_ = true;
      }
    }
    fed_final_ = got == 0;
    fed_ += got;
    paused = handle(XML_ParseBuffer(parser_, static_cast<int>(got), fed_final_));
    if (paused) continue;
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    if (!done_ && fed_ > static_cast<std::uint64_t>(std::max<XML_Index>(at, 0)) + max_token)
      throw error("an XML token longer than 16 MiB");
  }
}

void XmlStream::run() {
  while (advance()) {
  }
}

}  // namespace zorva::platform
