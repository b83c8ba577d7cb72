#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/xml/element_scanner.h"
#include "platform/zip/zip_archive.h"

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
  /// The value of the attribute of this namespace and local name, if the element has it.
  std::optional<std::string_view> find(std::string_view ns, std::string_view name) const;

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
  /// Parses the whole part, or as far as the handler stops it, then finishes it.
  void run();
  /// Reads the rest of the part unparsed, so that its CRC-32 is checked: what a handler took
  /// from the part never comes from damaged bytes, however early the parse stopped. The parse
  /// ends here.
  void finish();

  /// A failure at the current place of the part.
  Error error(std::string_view cause) const;

 private:
  struct Callbacks;
  struct Binding {
    std::string prefix;    // empty for the default namespace
    std::string uri;       // as handlers see it; empty where the default namespace is undeclared
    std::string declared;  // the URI as declared, where that is another
  };
  // Transparent, so that a look-up by a name where it stands builds no string.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  template <typename Value>
  using NameMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;
  // Where a prefix resolves: a place in bindings_, or one of these.
  static constexpr std::size_t unbound = static_cast<std::size_t>(-1);
  static constexpr std::size_t xml_binding = unbound - 1;

  // A name as expat gives it, measured in one pass: its length and its colons.
  struct QName {
    std::string_view whole;
    std::size_t colon = std::string_view::npos;  // the first
    bool second_colon = false;
    static QName of(const char* name);
    bool prefixed() const { return colon != std::string_view::npos; }
    std::string_view prefix() const {
      return prefixed() ? whole.substr(0, colon) : whole.substr(0, 0);
    }
    std::string_view local() const { return prefixed() ? whole.substr(colon + 1) : whole; }
  };

  bool handle(int status);
  void create_parser();
  bool replayable() const;
  bool take_skipped_tag();
  void scan_past_skipped();
  std::optional<Error> namespaced_failure(bool doctype_only) const;
  Error namespaced_error(std::string_view cause) const;
  // Namespaces are resolved here from the xmlns declarations in scope, as expat's namespace
  // processing would, with its refusals; names are compared where they stand.
  std::size_t open_scope(const QName& name, const char** attributes);
  bool well_formed(const QName& name);
  void declare(std::string_view prefix, std::string_view uri);
  void count_visible(std::size_t binding, int change);
  std::size_t resolve(std::string_view prefix);
  std::size_t resolve_declared(std::string_view prefix);
  std::string_view namespace_of(std::size_t binding) const;
  std::string_view declared_namespace_of(std::size_t binding) const;

  void close_scope();
  void close_name();

  std::vector<Binding> bindings_;    // in the order declared; those of inner elements last
  std::vector<std::size_t> scopes_;  // the size of bindings_ before each open element
  // For each prefix declared, the places in bindings_ of its declarations in scope: a look-up
  // costs the same however many declarations a document makes.
  NameMap<std::vector<std::size_t>> by_prefix_;
  // The prefixes resolved last, forgotten whenever a declaration comes into or goes out of
  // scope: a part uses a handful of prefixes over and over.
  struct Recent {
    std::string prefix;
    std::size_t binding = unbound;
  };
  static constexpr std::size_t recent_size = 8;
  Recent recent_[recent_size];
  std::size_t recent_count_ = 0;
  std::size_t recent_next_ = 0;
  void forget_recent() { recent_count_ = recent_next_ = 0; }
  // How many prefixes in scope resolve to each URI (as declared), and how many URIs two or more
  // resolve to: only then can two prefixed attributes of one element have one expanded name.
  NameMap<std::size_t> visible_per_uri_;
  std::size_t shared_uris_ = 0;
  std::vector<XmlAttribute> attributes_;  // the open element's, xmlns declarations left out
  std::vector<std::pair<std::size_t, std::string_view>> prefixed_;   // which have a prefix, and it
  std::vector<std::pair<std::string_view, std::string_view>> seen_;  // prefixed attributes
  std::uint64_t skipping_ = 0;       // the depth inside an element skipped, 0 when none is
  std::size_t open_name_bytes_ = 0;  // of the names of the elements open, skipped ones too

  // Skipping by scanning: the open elements' names (for a new parser to stand where the old one
  // stood), the scan under way, and the lines before the new parser's first.
  SkipBy skip_by_ = SkipBy::scan;
  bool scannable_ = true;  // UTF-8, and no document type declaration (defaults of attributes)
  std::string encoding_;   // as the part declares it; empty for UTF-8
  bool scan_pending_ = false;
  bool replaying_ = false;
  std::string open_names_;
  std::vector<std::size_t> name_starts_;
  std::vector<std::size_t> open_bindings_;  // where each open element's own prefix resolves
  std::optional<ElementScanner> scanner_;
  bool skipped_end_found_ = false;
  std::uint64_t tag_end_line_ = 0;
  std::uint64_t line_base_ = 0;

  // The piece of the part read last, and how much of it the parser was given.
  bool refill();
  std::unique_ptr<char[]> input_;
  std::size_t input_size_ = 0;
  std::size_t input_at_ = 0;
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
  std::uint64_t unparsed_ = 0;  // of what the parser was given, after its place
};

}  // namespace zorva::platform
