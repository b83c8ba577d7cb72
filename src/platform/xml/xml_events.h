#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace zorva::platform {

/// What a handler wants after an element: go on, pause until advance() is called again, stop
/// because the rest of the part is not needed, or (after a start tag) skip the element: what it
/// holds is passed over at the parser's speed, unseen, and its end tag too.
enum class Next { go_on, pause, stop, skip };

/// How an element a handler skips is passed over: its bytes scanned for its end (the parser
/// then goes on after it), or parsed without a word to the handler. The answers are the same on
/// every part the parse accepts; the scan does not refuse what is malformed inside the element.
enum class SkipBy { scan, parse };

/// One attribute of an element, its name resolved.
struct XmlAttribute {
  std::string_view ns;  // empty for none
  std::string_view name;
  std::string_view value;
};

/// The attributes of one element, looked up by namespace URI and local name.
class XmlAttributes {
 public:
  explicit XmlAttributes(std::span<const XmlAttribute> all) : all_(all) {}
  /// The value of the attribute of this namespace and local name; empty when there is none.
  std::string_view operator()(std::string_view ns, std::string_view name) const {
    return find(ns, name).value_or(std::string_view());
  }
  /// The value of the attribute of this name without a namespace; empty when there is none.
  std::string_view operator()(std::string_view name) const { return (*this)({}, name); }
  /// The value of the attribute of this namespace and local name, if the element has it.
  std::optional<std::string_view> find(std::string_view ns, std::string_view name) const {
    for (const XmlAttribute& a : all_)
      if (a.name == name && a.ns == ns) return a.value;
    return std::nullopt;
  }

 private:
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

}  // namespace zorva::platform
