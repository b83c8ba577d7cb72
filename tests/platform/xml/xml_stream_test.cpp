/*
 * Checks the stream that parses one part of a zip archive and tells a handler of its tags and
 * text. A Recorder writes what it is told as one string and answers chosen names with a pause, a
 * stop or a skip. events_of() packs the XML into an archive, drives the stream to its end or
 * failure, and returns that string for comparison. The cases run with both ways of skipping, which
 * must give the same events.
 */
#include "platform/xml/xml_stream.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/error.h"
#include "platform/zip/zip_archive.h"
#include "support/zip_builder.h"

namespace zorva::platform {
namespace {

// Writes the events of a part as text: a start tag as "<{ns}name a=v>@line", an end tag as
// "</name>", the text between two tags joined as "'text'", and "|" where advance() returned
// after a pause. Answers each start and end tag of a local name as told.
class Recorder : public XmlHandler {
 public:
  // Looked up by local name only, whatever the namespace. std::less<> lets a string_view be found
  // without making a string of it.
  std::map<std::string, Next, std::less<>> at_start, at_end;
  std::string events;
  // Must be set before the first advance(), as start() asks the stream for its line.
  const XmlStream* stream = nullptr;

  Next start(std::string_view ns, std::string_view name, const XmlAttributes& attributes) override {
    // Text is held back until the next tag, so that the pieces it came in do not show in the
    // events.
    flush_text();
    events += '<';
    if (!ns.empty()) events.append("{").append(ns).append("}");
    events += name;
    // Only the attributes "a" and "n" are written, and "n" of namespace "u" below; a test that
    // uses others will not see them.
    for (const char* attribute : {"a", "n"})
      if (const auto value = attributes.find({}, attribute))
        events.append(" ").append(attribute).append("=").append(*value);
    if (const auto value = attributes.find("u", "n")) events.append(" {u}n=").append(*value);
    // The line as a failure at this place names it: "part x.xml line N: ".
    const std::string place = stream->error(Failure::damaged, "").cause();
    const std::size_t line = place.find(" line ") + 6;
    events += ">@" + place.substr(line, place.rfind(':') - line);
    return answer(at_start, name);
  }
  Next end(std::string_view, std::string_view name) override {
    flush_text();
    events.append("</").append(name).append(">");
    return answer(at_end, name);
  }
  void text(std::string_view piece) override { text_ += piece; }

  // Also called by events_of(), for text that no tag follows.
  void flush_text() {
    if (!text_.empty()) events += "'" + text_ + "'";
    text_.clear();
  }

 private:
  static Next answer(const std::map<std::string, Next, std::less<>>& answers,
                     std::string_view name) {
    const auto found = answers.find(name);
    return found == answers.end() ? Next::go_on : found->second;
  }
  std::string text_;
};

// The events of a part, or its failure.
std::string events_of(const std::string& xml, Recorder recorder, SkipBy skip_by = SkipBy::scan) {
  // The recorder comes by value, so the two runs of a case each start with no events.
  const std::string zip = test::make_zip({{"x.xml", xml}});
  const ZipArchive archive(zip);
  try {
    XmlStream stream(archive, *archive.find("x.xml"), "x.xml", recorder, skip_by);
    // The stream takes the recorder in its constructor, so the way back can be set only here. The
    // pointer dangles once the try block is left; nothing after it calls start().
    recorder.stream = &stream;
    while (stream.advance()) recorder.events += "|";
    // Reached after a stop as well: it must not complain of the rest left unparsed, as the case
    // ending in "<<<" expects.
    stream.finish();
  } catch (const Error& failure) {
    // Text told before the failure goes in front of it, or the order of events would be lost.
    recorder.flush_text();
    recorder.events += " failed: " + failure.cause();
  }
  recorder.flush_text();
  return recorder.events;
}

Recorder answering(std::map<std::string, Next, std::less<>> at_start,
                   std::map<std::string, Next, std::less<>> at_end = {}) {
  Recorder r;
  r.at_start = std::move(at_start);
  r.at_end = std::move(at_end);
  return r;
}

TEST(XmlStream, WhatTheHandlerIsToldAndWhenItStops) {
  // Some kilobytes of a skipped element, with line breaks of each kind and what a scan must not
  // take for its end.
  std::string inner;
  for (int i = 0; i < 400; ++i)
    inner += "<s>x</s><!-- </s> --><![CDATA[</s>]]><y a='/>x>'>\n</y>\r\n<?p </s>?>\r";
  // Long enough to be told in several pieces, which must still show as one text.
  const std::string long_text(10'000, 't');
  struct Case {
    const char* what;
    std::string xml;
    Recorder recorder;
    std::string events;
  };
  const Case cases[] = {
      {"names by namespace, text joined",
       "<a xmlns='u' xmlns:p='u' n='1' p:n='2'>\n<p:b>x&amp;y</p:b></a>",
       {},
       "<{u}a n=1 {u}n=2>@1'\n'<{u}b>@2'x&y'</b></a>"},
      {"strict OOXML names as transitional ones",
       "<w xmlns='http://purl.oclc.org/ooxml/spreadsheetml/main'/>",
       {},
       "<{http://schemas.openxmlformats.org/spreadsheetml/2006/main}w>@1</w>"},
      {"a text in many pieces", "<a>" + long_text + "</a>", {}, "<a>@1'" + long_text + "'</a>"},
      {"a pause at a start tag and at an end tag", "<a><b></b><c/></a>",
       answering({{"b", Next::pause}}, {{"c", Next::pause}}), "<a>@1<b>@1|</b><c>@1</c>|</a>"},
      {"a pause at the very end", "<a/>", answering({}, {{"a", Next::pause}}), "<a>@1</a>|"},
      // An empty element's end comes with its start, whatever the handler answers.
      {"a pause at an empty element", "<a><b/></a>", answering({{"b", Next::pause}}),
       "<a>@1<b>@1</b>|</a>"},
      {"a stop: nothing after it is parsed", "<a><b></b><<<", answering({{"b", Next::stop}}),
       "<a>@1<b>@1"},
      {"a short element skipped", "<a><s n='1'><b/>text</s><c/></a>",
       answering({{"s", Next::skip}}), "<a>@1<s n=1>@1<c>@1</c></a>"},
      {"a long element skipped, lines counted on", "<a>\n<s>" + inner + "</s>\n<c/>\r\n<d/></a>",
       answering({{"s", Next::skip}}), "<a>@1'\n'<s>@2'\n'<c>@1203</c>'\n'<d>@1204</d></a>"},
      {"a pause and a stop after a long skip", "<a><s>" + inner + "</s><c></c><d></d></a>",
       answering({{"s", Next::skip}, {"c", Next::pause}, {"d", Next::stop}}),
       "<a>@1<s>@1<c>@1201|</c><d>@1201"},
      {"a skip inside a skipped element is not asked", "<a><s>" + inner + "</s></a>",
       answering({{"s", Next::skip}, {"y", Next::stop}}), "<a>@1<s>@1</a>"},
      {"a part that ends inside a skipped element", "<a><s>" + inner,
       answering({{"s", Next::skip}}), "<a>@1<s>@1 failed: part x.xml line 1200: no element found"},
      {"damage the parse reaches",
       "<a>\n<b></c></a>",
       {},
       "<a>@1'\n'<b>@2 failed: part x.xml line 2: mismatched tag"},
  };
  for (const Case& c : cases) {
    // Run with the scan first, then with the skipped element parsed: a line miscounted or an end
    // misplaced by the scan shows as a difference from the same expected events.
    EXPECT_EQ(events_of(c.xml, c.recorder), c.events) << c.what;
    EXPECT_EQ(events_of(c.xml, c.recorder, SkipBy::parse), c.events) << c.what << ", parsed";
  }
}

// The declared encoding holds in a parser started anew after a skipped element.
TEST(XmlStream, DeclaredEncodingHoldsAfterASkip) {
  // In ISO-8859-1 the byte E9 is é, told to the handler in UTF-8 as C3 A9. Were the encoding
  // forgotten after the skip, E9 followed by "<" would be malformed UTF-8 and the parse would
  // fail.
  const std::string xml = "<?xml version='1.0' encoding='ISO-8859-1'?><a><s>" +
                          std::string(5000, 'x') + "</s><b>\xe9</b></a>";
  EXPECT_EQ(events_of(xml, answering({{"s", Next::skip}})), "<a>@1<s>@1<b>@1'\xc3\xa9'</b></a>");
}

// Where namespaces make a document malformed, the cause is expat's, at its line.
TEST(XmlStream, NamespaceRefusals) {
  struct Case {
    std::string xml;
    std::string_view cause;
  };
  const Case refused[] = {
      {"<t:table/>", "part x.xml line 1: unbound prefix"},
      {"<a><q:x xmlns:q=\"u\"/>\n<q:y/></a>", "part x.xml line 2: unbound prefix"},
      {"<x t:name=\"data\"/>", "part x.xml line 1: unbound prefix"},
      {"<x xmlns:a=\"u\" xmlns:b=\"u\" a:n=\"1\" b:n=\"2\"/>",
       "part x.xml line 1: duplicate attribute"},
      {"<x xmlns:a=\"\"/>", "part x.xml line 1: must not undeclare prefix"},
      {"<x xmlns:xml=\"u\"/>",
       "part x.xml line 1: reserved prefix (xml) must not be undeclared or bound to another "
       "namespace name"},
      {"<x xmlns:xmlns=\"u\"/>",
       "part x.xml line 1: reserved prefix (xmlns) must not be declared or undeclared"},
      {"<x xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>",
       "part x.xml line 1: prefix must not be bound to one of the reserved namespace names"},
      {"<a:b:c xmlns:a=\"u\"/>", "part x.xml line 1: not well-formed (invalid token)"},
      {"<x :n=\"1\"/>", "part x.xml line 1: not well-formed (invalid token)"},
      {"<x><?a:b?></x>", "part x.xml line 1: not well-formed (invalid token)"},
  };
  for (const Case& c : refused) {
    const std::string events = events_of(c.xml, {});
    const std::size_t failed = events.find(" failed: ");
    // An accepted document has no failure in its events; the test ends here rather than call
    // substr() with a position made from npos.
    ASSERT_NE(failed, std::string::npos) << c.xml;
    EXPECT_EQ(events.substr(failed + 9), c.cause) << c.xml;
  }
  // The prefix xml may be declared if it is bound to its own namespace, and may be used without
  // that.
  EXPECT_EQ(events_of("<x xml:space=\"preserve\" "
                      "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>",
                      {}),
            "<x>@1</x>");
}

}  // namespace
}  // namespace zorva::platform
