#include "platform/xml_stream.h"

#include <expat.h>

#include <algorithm>

namespace zorva::platform {
namespace {

constexpr int chunk_size = 64 * 1024;
// Expat holds a whole token (a tag, a comment, a processing instruction) in its buffer; a part
// whose next event lies further ahead than this is refused rather than buffered.
constexpr std::uint64_t max_token = 16ull << 20;

// Strict OOXML (ISO/IEC 29500 Strict) names the same vocabularies under other URIs.
std::string_view canonical_ns(std::string_view ns) {
  if (ns == "http://purl.oclc.org/ooxml/spreadsheetml/main")
    return "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  if (ns == "http://purl.oclc.org/ooxml/officeDocument/relationships")
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  return ns;
}

struct SplitName {
  std::string_view ns;
  std::string_view local;
};

// Expat in namespace mode gives "URI|local", or "local" for a name without a namespace.
SplitName split(const char* name) {
  const std::string_view whole = name;
  const std::size_t bar = whole.rfind('|');
  if (bar == std::string_view::npos) return {{}, whole};
  return {canonical_ns(whole.substr(0, bar)), whole.substr(bar + 1)};
}

}  // namespace

void append_value_text(std::string& text, std::string_view piece) {
  if (text.size() + piece.size() > max_value_text) throw Error("a text longer than 16 MiB");
  text += piece;
}

std::string_view XmlAttributes::operator()(std::string_view ns, std::string_view name) const {
  for (const char** a = raw_; *a != nullptr; a += 2) {
    const SplitName split_name = split(*a);
    if (split_name.local == name && split_name.ns == ns) return a[1];
  }
  return {};
}

struct XmlStream::Callbacks {
  static void apply(XmlStream& self, Next next) {
    if (next == Next::pause) {
      XML_StopParser(self.parser_, XML_TRUE);
    } else if (next == Next::stop) {
      self.stopped_ = true;
      XML_StopParser(self.parser_, XML_FALSE);
    }
  }
  static void fail(XmlStream& self) {
    self.failure_ = std::current_exception();
    XML_StopParser(self.parser_, XML_FALSE);
  }
  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<XmlStream*>(data);
    try {
      const SplitName n = split(name);
      apply(self, self.handler_.start(n.ns, n.local, XmlAttributes(attributes)));
    } catch (...) {
      fail(self);
    }
  }
  static void end(void* data, const XML_Char* name) {
    auto& self = *static_cast<XmlStream*>(data);
    try {
      const SplitName n = split(name);
      apply(self, self.handler_.end(n.ns, n.local));
    } catch (...) {
      fail(self);
    }
  }
  static void text(void* data, const XML_Char* piece, int length) {
    auto& self = *static_cast<XmlStream*>(data);
    try {
      self.handler_.text(std::string_view(piece, static_cast<std::size_t>(length)));
    } catch (...) {
      fail(self);
    }
  }
  // No part of a spreadsheet declares entities; refusing them rules out entity expansion.
  static void entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                     const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& self = *static_cast<XmlStream*>(data);
    self.failure_ = std::make_exception_ptr(self.error("XML entity declarations are not allowed"));
    XML_StopParser(self.parser_, XML_FALSE);
  }
};

XmlStream::XmlStream(const ZipArchive& archive, std::uint64_t index, std::string part,
                     XmlHandler& handler)
    : member_(archive, index, std::move(part)), handler_(handler) {
  parser_ = XML_ParserCreateNS(nullptr, '|');
  if (parser_ == nullptr) throw Error("out of memory");
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, Callbacks::start, Callbacks::end);
  XML_SetCharacterDataHandler(parser_, Callbacks::text);
  XML_SetEntityDeclHandler(parser_, Callbacks::entity);
}

XmlStream::~XmlStream() {
  XML_ParserFree(parser_);
}

Error XmlStream::error(std::string_view cause) const {
  return Error("part " + member_.name() + " line " +
               std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + std::string(cause));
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
    throw error(XML_ErrorString(XML_GetErrorCode(parser_)));
  }
  if (fed_final_) done_ = true;
  return false;
}

bool XmlStream::advance() {
  if (done_) return false;
  if (suspended_) {
    suspended_ = false;
    if (handle(XML_ResumeParser(parser_))) return true;
  }
  while (!done_) {
    void* buffer = XML_GetBuffer(parser_, chunk_size);
    if (buffer == nullptr) throw error("out of memory");
    const std::size_t got = member_.read(static_cast<char*>(buffer), chunk_size);
    fed_final_ = got == 0;
    fed_ += got;
    if (handle(XML_ParseBuffer(parser_, static_cast<int>(got), fed_final_))) return true;
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    if (!done_ && fed_ > static_cast<std::uint64_t>(std::max<XML_Index>(at, 0)) + max_token)
      throw error("an XML token longer than 16 MiB");
  }
  return false;
}

void XmlStream::run() {
  while (advance()) {
  }
}

}  // namespace zorva::platform
