/*
 * Checks how prefixes and the default namespace are resolved as elements open and close. Each
 * open() adds a scope with its own declarations, and each close() brings back the names of the
 * element around it. The first test walks three levels down and back up; the second expects an
 * Error for names that break the rules.
 */
#include "platform/xml/xml_namespaces.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/error.h"

namespace zorva::platform {
namespace {

// Opens an element of this name with these attributes (name, value, name, value, ...).
void open(XmlNamespaces& scope, const char* name,
          std::initializer_list<const char*> attributes = {}) {
  std::vector<const char*> list(attributes);
  // The list ends with a null pointer, as expat hands attributes to a start handler.
  list.push_back(nullptr);
  scope.open(name, list.data());
}

TEST(XmlNamespaces, DeclarationsHoldForTheirElementAndInsideIt) {
  XmlNamespaces scope;
  EXPECT_EQ(scope.look_up("xml"), "http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(scope.look_up("p"), std::nullopt);
  open(scope, "p:a", {"p:n", "1", "xmlns:p", "u1", "n", "2"});  // declared after its use
  EXPECT_EQ(scope.element_namespace(), "u1");
  // Two, not three: the declaration xmlns:p is not among the attributes. The plain "n" has no
  // namespace, so it does not clash with p:n.
  ASSERT_EQ(scope.attributes().size(), 2u);
  EXPECT_EQ(XmlAttributes(scope.attributes())("u1", "n"), "1");
  EXPECT_EQ(XmlAttributes(scope.attributes())("n"), "2");

  // The strict OOXML namespace is answered as its transitional counterpart, so callers compare
  // with one name only.
  open(scope, "b", {"xmlns:p", "u2", "xmlns", "http://purl.oclc.org/ooxml/spreadsheetml/main"});
  EXPECT_EQ(scope.look_up("p"), "u2");
  EXPECT_EQ(scope.element_namespace(), "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
  open(scope, "c", {"xmlns", ""});  // the default namespace undeclared
  EXPECT_EQ(scope.element_namespace(), "");
  EXPECT_EQ(scope.depth(), 3u);
  scope.close();
  EXPECT_EQ(scope.element_namespace(), "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
  scope.close();
  EXPECT_EQ(scope.look_up("p"), "u1");
  // The attributes and the namespace of the outer element need no second open().
  EXPECT_EQ(scope.element_namespace(), "u1");
  scope.close();
  EXPECT_EQ(scope.look_up("p"), std::nullopt);
  EXPECT_EQ(scope.depth(), 0u);
}

TEST(XmlNamespaces, RefusalsAreExpatsCauses) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> attributes;
    std::string_view cause;
  };
  const Case cases[] = {
      {"p:a", {}, "unbound prefix"},
      {"a", {"xmlns:p", "u", "xmlns:q", "u", "p:n", "1", "q:n", "2"}, "duplicate attribute"},
      {"a", {"xmlns:p", ""}, "must not undeclare prefix"},
      {"a:", {"xmlns:a", "u"}, "not well-formed (invalid token)"},
      {"a:1b", {"xmlns:a", "u"}, "not well-formed (invalid token)"},
  };
  for (const Case& c : cases) {
    XmlNamespaces scope;
    try {
      // A fresh scope for each case, since this call is expected to throw.
      open(scope, c.name, c.attributes);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const Error& refusal) {
      EXPECT_EQ(refusal.cause(), c.cause) << c.name;
    }
  }
  // Two prefixes of one namespace on attributes of other names are no duplicate.
  XmlNamespaces scope;
  // The names compared are namespace and local name together: u with n, and u with m.
  open(scope, "a", {"xmlns:p", "u", "xmlns:q", "u", "p:n", "1", "q:m", "2"});
  EXPECT_EQ(XmlAttributes(scope.attributes())("u", "m"), "2");
}

}  // namespace
}  // namespace zorva::platform
