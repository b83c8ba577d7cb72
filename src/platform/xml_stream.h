#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/zip_archive.h"

struct XML_ParserStruct;

namespace zorva::platform {

/// What a handler wants after an element: go on, pause until advance() is called again, stop
/// because the rest of the part is not needed, or (after a start tag) skip the element: what it
/// holds is passed over at the parser's speed, unseen, and its end tag too.
enum class Next { go_on, pause, stop, skip };

class XmlStream;

/// The attributes of one element, looked up by namespace URI and local name.
/// One attribute of an element, its name resolved.
struct XmlAttribute {
  std::string_view ns;  // empty for none
  std::string_view name;
  std::string_view value;
};

/// The attributes of one element, looked up by namespace URI and local name.
class XmlAttributes {
 public:
  /// The value of the attribute of this namespace and local name; empty when there is none.
  std::string_view operator()(std::string_view ns, std::string_view name) const;
  /// The value of the attribute of this name without a namespace; empty when there is none.
  std::string_view operator()(std::string_view name) const { return (*this)({}, name); }

 private:
  friend class XmlStream;
  explicit XmlAttributes(std::span<const XmlAttribute> all) : all_(all) {}
  std::span<const XmlAttribute> all_;
};

/// Receives the elements of one XML part, names as namespace URI and local name (the strict
/// OOXML namespaces already mapped to the transitional ones).
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual Next start(std::string_view ns, std::string_view name,
                     const XmlAttributes& attributes) = 0;
  virtual Next end(std::string_view /*ns*/, std::string_view /*name*/) { return Next::go_on; }
  /// Character data, in pieces; append them and use the whole at the end tag.
  virtual void text(std::string_view /*piece*/) {}
};

/// The namespace a handler is given for this URI: strict OOXML (ISO/IEC 29500 Strict) names the
/// same vocabularies as the transitional one under other URIs.
std::string_view canonical_namespace(std::string_view ns);

/// The most text one value may hold, in bytes; no form comes near it.
constexpr std::size_t max_value_text = 16u << 20;

/// Appends a piece of a value's text; throws Error past max_value_text.
void append_value_text(std::string& text, std::string_view piece);

/// How an element a handler skips is passed over: its bytes scanned for its end (the parser
/// then goes on after it), or parsed without a word to the handler. The answers are the same on
/// every part the parse accepts; the scan does not refuse what is malformed inside the element.
enum class SkipBy { scan, parse };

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
  /// Parses the whole part, or as far as the handler stops it.
  void run();

  /// A failure at the current place of the part.
  Error error(std::string_view cause) const;

 private:
  struct Callbacks;
  struct Binding {
    std::string prefix;  // empty for the default namespace
    std::string uri;     // empty where the default namespace is undeclared
  };
  bool handle(int status);
  void create_parser();
  bool take_skipped_tag();
  void scan_past_skipped();
  std::optional<Error> namespaced_failure(bool doctype_only) const;
  Error namespaced_error(std::string_view cause) const;
  // Namespaces are resolved here from the xmlns declarations in scope, as expat's namespace
  // processing would, with its refusals; names are compared where they stand.
  std::string_view open_scope(const char* name, const char** attributes, std::string_view& local);
  void declare(std::string_view prefix, std::string_view uri);
  std::string_view resolve(std::string_view prefix) const;
  std::string_view element_namespace(std::string_view qname, std::string_view& local) const;

  void close_scope();
  void close_name();

  std::vector<Binding> bindings_;    // in the order declared; those of inner elements last
  std::vector<std::size_t> scopes_;  // the size of bindings_ before each open element
  // For each prefix declared, the places in bindings_ of its declarations in scope: a look-up
  // costs the same however many declarations a document makes.
  std::unordered_map<std::string, std::vector<std::size_t>> by_prefix_;
  std::vector<XmlAttribute> attributes_;  // the open element's, xmlns declarations left out
  std::vector<std::pair<std::string_view, std::string_view>> seen_;  // prefixed attributes
  std::uint64_t skipping_ = 0;  // the depth inside an element skipped, 0 when none is

  // Skipping by scanning: the open elements' names (for a new parser to stand where the old one
  // stood), the bytes the old parser had after the skipped start tag, and the lines before the
  // new parser's first.
  SkipBy skip_by_ = SkipBy::scan;
  bool scannable_ = true;  // UTF-8, and no document type declaration (defaults of attributes)
  bool scan_pending_ = false;
  bool replaying_ = false;
  std::string open_names_;
  std::vector<std::size_t> name_starts_;
  std::string after_tag_;
  std::uint64_t tag_end_line_ = 0;
  std::uint64_t line_base_ = 0;
  std::string pending_;  // bytes for the new parser, before the next piece of the part
  bool started_ = false;

  const ZipArchive& archive_;
  std::uint64_t index_;
  ZipMember member_;
  XmlHandler& handler_;
  XML_ParserStruct* parser_ = nullptr;
  XML_ParserStruct* probe_ = nullptr;  // for names outside ASCII, made when one comes
  std::exception_ptr failure_;
  bool stopped_ = false;
  bool done_ = false;
  bool suspended_ = false;
  bool fed_final_ = false;
  std::uint64_t fed_ = 0;
};

}  // namespace zorva::platform
