#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/zip_archive.h"

struct XML_ParserStruct;

namespace zorva::platform {

/// What a handler wants after an element: go on, pause until advance() is called again, or
/// stop because the rest of the part is not needed.
enum class Next { go_on, pause, stop };

/// The attributes of one element, looked up by namespace URI and local name.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** raw) : raw_(raw) {}
  /// The value of the attribute of this namespace and local name; empty when there is none.
  std::string_view operator()(std::string_view ns, std::string_view name) const;
  /// The value of the attribute of this name without a namespace; empty when there is none.
  std::string_view operator()(std::string_view name) const { return (*this)({}, name); }

 private:
  const char** raw_;  // as expat gives them: name, value, ...; names "URI|local" or "local"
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

/// The most text one value may hold, in bytes; no form comes near it.
constexpr std::size_t max_value_text = 16u << 20;

/// Appends a piece of a value's text; throws Error past max_value_text.
void append_value_text(std::string& text, std::string_view piece);

/// Parses one zip member with expat as it is inflated, in pieces, as far as the handler asks.
class XmlStream {
 public:
  XmlStream(const ZipArchive& archive, std::uint64_t index, std::string part, XmlHandler& handler);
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
  bool handle(int status);

  ZipMember member_;
  XmlHandler& handler_;
  XML_ParserStruct* parser_ = nullptr;
  std::exception_ptr failure_;
  bool stopped_ = false;
  bool done_ = false;
  bool suspended_ = false;
  bool fed_final_ = false;
  std::uint64_t fed_ = 0;
};

}  // namespace zorva::platform
