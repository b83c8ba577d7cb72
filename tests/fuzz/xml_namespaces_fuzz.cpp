// libFuzzer target: the XML layer's namespaces against expat's own namespace processing on the
// same bytes. Both must accept the same documents, with the same elements (namespace and local
// name) and the same attribute values by namespace and local name, and refuse the others with
// the same cause.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "platform/xml/xml_stream.h"
#include "platform/zip/zip_archive.h"
#include "support/zip_builder.h"

namespace {

using zorva::platform::Next;
using zorva::platform::XmlAttributes;

struct Element {
  std::string ns, local;
  std::vector<std::tuple<std::string, std::string, std::string>> attributes;
};

std::pair<std::string, std::string> split(std::string_view name) {
  const std::size_t bar = name.rfind('|');
  if (bar == std::string_view::npos) return {{}, std::string(name)};
  return {std::string(zorva::platform::canonical_namespace(name.substr(0, bar))),
          std::string(name.substr(bar + 1))};
}

struct Reference {
  std::vector<Element> elements;
  std::string error;
  XML_Parser parser;
  int depth = 0;
};

Reference reference(std::string_view xml) {
  Reference r;
  r.parser = XML_ParserCreateNS(nullptr, '|');
  XML_SetUserData(r.parser, &r);
  XML_SetStartElementHandler(r.parser, [](void* data, const XML_Char* name, const XML_Char** atts) {
    auto& self = *static_cast<Reference*>(data);
    // The XML layer's own bound on nesting.
    if (++self.depth > 100'000) {
      self.error = "XML elements nested more than 100000 deep";
      XML_StopParser(self.parser, XML_FALSE);
      return;
    }
    Element element;
    std::tie(element.ns, element.local) = split(name);
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
      auto [ns, local] = split(*a);
      element.attributes.emplace_back(ns, local, a[1]);
    }
    self.elements.push_back(std::move(element));
  });
  XML_SetEndElementHandler(
      r.parser, [](void* data, const XML_Char*) { --static_cast<Reference*>(data)->depth; });
  XML_SetEntityDeclHandler(
      r.parser, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                   const XML_Char*, const XML_Char*, const XML_Char*) {
        auto& self = *static_cast<Reference*>(data);
        self.error = "XML entity declarations are not allowed";
        XML_StopParser(self.parser, XML_FALSE);
      });
  if (XML_Parse(r.parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK &&
      r.error.empty())
    r.error = XML_ErrorString(XML_GetErrorCode(r.parser));
  XML_ParserFree(r.parser);
  return r;
}

class Checker : public zorva::platform::XmlHandler {
 public:
  explicit Checker(const std::vector<Element>& expected) : expected_(expected) {}
  Next start(std::string_view ns, std::string_view local,
             const XmlAttributes& attributes) override {
    if (seen >= expected_.size()) std::abort();  // an element expat did not report
    const Element& e = expected_[seen++];
    if (ns != e.ns || local != e.local) std::abort();
    for (const auto& [a_ns, a_local, value] : e.attributes)
      if (attributes(a_ns, a_local) != value) std::abort();
    return Next::go_on;
  }
  std::size_t seen = 0;

 private:
  const std::vector<Element>& expected_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const Reference expected = reference(xml);
  const std::string zip = zorva::test::make_raw_zip({{.name = "x.xml", .data = std::string(xml)}});
  const zorva::platform::ZipArchive archive(zip);
  Checker checker(expected.elements);
  std::string error;
  try {
    zorva::platform::XmlStream(archive, *archive.find("x.xml"), "x.xml", checker).run();
  } catch (const zorva::Error& failure) {
    error = failure.cause();
    // "part x.xml line N: cause": the line of a refusal inside a tag may differ.
    if (error.starts_with("part x.xml line ")) error = error.substr(error.find(": ") + 2);
  }
  if (error != expected.error) std::abort();
  if (error.empty() && checker.seen != expected.elements.size()) std::abort();
  return 0;
}
