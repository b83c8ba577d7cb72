#include "platform/xml/xml_namespaces.h"

#include <expat.h>

#include <algorithm>
#include <string>

#include "platform/error.h"
#include "platform/xml/expat_failure.h"
#include "platform/xml/parser_salt.h"

namespace zorva::platform {
namespace {

constexpr std::string_view xml_ns = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view xmlns_ns = "http://www.w3.org/2000/xmlns/";

// Whether a name (already a well-formed XML name) may begin a name: a letter or "_", not a
// digit, "-", "." or a combining mark. Outside ASCII, expat's own tables decide, through the
// probe: a parser that is given the name as a document of one element.
bool starts_a_name(std::string_view name, XML_Parser& probe) {
  const auto first = static_cast<unsigned char>(name.front());
  if (first < 0x80) return first != '-' && first != '.' && (first < '0' || first > '9');
  if (probe == nullptr) probe = XML_ParserCreate("UTF-8");
  if (probe == nullptr) throw Error(Failure::out_of_memory, out_of_memory);
  XML_ParserReset(probe, "UTF-8");
  salt_parser(probe);
  std::string element(1, '<');
  element += name;
  element += "/>";
  return XML_Parse(probe, element.data(), static_cast<int>(element.size()), XML_TRUE) ==
         XML_STATUS_OK;
}

[[noreturn]] void refuse(XML_Error code) {
  throw Error(xml_failure(code), XML_ErrorString(code));
}

}  // namespace

std::string_view canonical_namespace(std::string_view ns) {
  if (ns == "http://purl.oclc.org/ooxml/spreadsheetml/main")
    return "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  if (ns == "http://purl.oclc.org/ooxml/officeDocument/relationships")
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  return ns;
}

XmlNamespaces::~XmlNamespaces() {
  if (probe_ != nullptr) XML_ParserFree(probe_);
}

XmlNamespaces::QName XmlNamespaces::QName::of(const char* name) {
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
bool XmlNamespaces::well_formed(const QName& name) {
  if (!name.prefixed()) return true;
  return name.colon != 0 && name.colon + 1 != name.whole.size() && !name.second_colon &&
         starts_a_name(name.local(), probe_);
}

// Where a prefix resolves in the declarations in scope; the xml prefix is always bound.
std::size_t XmlNamespaces::resolve_declared(std::string_view prefix) const {
  const auto declared = by_prefix_.find(prefix);
  if (declared != by_prefix_.end() && !declared->second.empty()) return declared->second.back();
  return prefix == "xml" ? xml_binding : unbound;
}

std::size_t XmlNamespaces::resolve(std::string_view prefix) {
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

std::optional<std::string_view> XmlNamespaces::look_up(std::string_view prefix) {
  const std::size_t binding = resolve(prefix);
  if (binding == unbound) return std::nullopt;
  return namespace_of(binding);
}

std::string_view XmlNamespaces::namespace_of(std::size_t binding) const {
  if (binding == unbound) return {};
  if (binding == xml_binding) return xml_ns;
  return bindings_[binding].uri;
}

std::string_view XmlNamespaces::declared_namespace_of(std::size_t binding) const {
  if (binding < bindings_.size() && !bindings_[binding].declared.empty())
    return bindings_[binding].declared;
  return namespace_of(binding);
}

// A binding comes into view (change 1) or goes out of it (change -1), in the count of prefixes
// in scope per URI.
void XmlNamespaces::count_visible(std::size_t binding, int change) {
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

void XmlNamespaces::close() {
  const std::size_t outer = scopes_.back().bindings;
  if (bindings_.size() > outer) forget_recent();
  while (bindings_.size() > outer) {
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
void XmlNamespaces::declare(std::string_view prefix, std::string_view uri) {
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
void XmlNamespaces::open(const char* name, const char* const* attributes) {
  scopes_.push_back({bindings_.size(), unbound});
  const QName qname = QName::of(name);
  if (!well_formed(qname)) refuse(XML_ERROR_INVALID_TOKEN);
  attributes_.clear();
  prefixed_.clear();
  for (const char* const* a = attributes; *a != nullptr; a += 2) {
    const QName attribute = QName::of(*a);
    if (!attribute.prefixed()) {
      if (attribute.whole == "xmlns")
        declare({}, a[1]);
      else
        attributes_.push_back({{}, attribute.whole, a[1]});
      continue;
    }
    if (!well_formed(attribute)) refuse(XML_ERROR_INVALID_TOKEN);
    if (attribute.prefix() == "xmlns") {
      declare(attribute.local(), a[1]);
      continue;
    }
    // Resolved once every declaration of the tag is in.
    prefixed_.emplace_back(attributes_.size(), attribute.prefix());
    attributes_.push_back({{}, attribute.local(), a[1]});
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
  const std::size_t binding = resolve(qname.prefix());
  if (qname.prefixed() && binding == unbound) refuse(XML_ERROR_UNBOUND_PREFIX);
  scopes_.back().element = binding;
}

}  // namespace zorva::platform
