#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/xml/xml_events.h"

struct XML_ParserStruct;

namespace zorva::platform {

/// The namespace a handler is given for this URI: strict OOXML (ISO/IEC 29500 Strict) names the
/// same vocabularies as the transitional one under other URIs.
std::string_view canonical_namespace(std::string_view ns);

/// The namespaces in scope in a document, element by element, resolved from the xmlns
/// declarations as expat's namespace processing would, with its refusals. Names are compared
/// where they stand; what goes out of scope is forgotten, so the cost follows what is in scope.
class XmlNamespaces {
 public:
  XmlNamespaces() = default;
  XmlNamespaces(const XmlNamespaces&) = delete;
  XmlNamespaces& operator=(const XmlNamespaces&) = delete;
  ~XmlNamespaces();

  /// Opens the scope of an element, its name and attributes as expat gives them (name and value
  /// in turn, a null after the last): takes its declarations in and resolves its other
  /// attributes. Throws an Error of expat's cause where its namespace processing refuses the tag.
  void open(const char* name, const char* const* attributes);
  /// Closes the scope of the innermost open element.
  void close();

  /// The innermost open element's namespace URI (canonical; empty for none).
  std::string_view element_namespace() const { return namespace_of(scopes_.back().element); }
  /// Its attributes other than declarations, resolved, until the next open().
  std::span<const XmlAttribute> attributes() const { return attributes_; }
  /// The namespace URI this prefix stands for in the scope of the innermost open element
  /// (canonical; the empty prefix for the default namespace), or nothing where none is declared.
  std::optional<std::string_view> look_up(std::string_view prefix);
  /// Elements open.
  std::size_t depth() const { return scopes_.size(); }

  /// The local part of a name as it stands in a tag.
  static std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

 private:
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

  bool well_formed(const QName& name);
  void declare(std::string_view prefix, std::string_view uri);
  void count_visible(std::size_t binding, int change);
  std::size_t resolve(std::string_view prefix);
  std::size_t resolve_declared(std::string_view prefix) const;
  std::string_view namespace_of(std::size_t binding) const;
  std::string_view declared_namespace_of(std::size_t binding) const;

  std::vector<Binding> bindings_;  // in the order declared; those of inner elements last
  struct Scope {
    std::size_t bindings = 0;       // the size of bindings_ before the element's own declarations
    std::size_t element = unbound;  // where the element's own prefix resolves
  };
  std::vector<Scope> scopes_;  // of the open elements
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
  XML_ParserStruct* probe_ = nullptr;  // for names outside ASCII, made when one comes
};

}  // namespace zorva::platform
