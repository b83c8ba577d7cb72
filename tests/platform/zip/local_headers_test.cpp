// Local headers as real writers leave them read as the same form; those that would show a reader
// going by the local headers another package are refused, each with its own cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "forms/form_rows.h"
#include "forms/read_file.h"
#include "support/temp_tree.h"
#include "support/zip_builder.h"

namespace zorva {
namespace {

using test::RawMember;

// Both readings of a form, as text, or the cause of the failure.
std::string readings(const std::string& bytes, bool opendocument) {
  // A successful reading is the header's values and then the body's, each followed by a bar, as in
  // "[a|b|][1|2|]". A failure gives its cause instead, so callers tell the two apart by the
  // leading bracket.
  return test::result_or_cause([&] {
    std::string shown;
    for (ReadType type : {ReadType::header, ReadType::body}) {
      const auto row = opendocument ? read_odt_bytes(bytes, type) : read_xls_bytes(bytes, type);
      // A form without a row in either reading gives this alone, dropping what was gathered
      // before.
      if (!row) return std::string("none");
      shown += '[';
      for (const CellValue& value : *row) {
        append_cell_text(shown, value);
        shown += '|';
      }
      shown += ']';
    }
    return shown;
  });
}

// Forms as LibreOffice and Gnumeric wrote them: the members they hold, written again with a quirk.
struct Form {
  std::string file;
  bool opendocument;
};
const Form forms[] = {{"libreoffice/form.xlsx", false},
                      {"libreoffice/form.ods", true},
                      {"gnumeric/form.xlsx", false},
                      {"gnumeric/form.ods", true}};

// Takes the archive apart, changes each member and writes all of them again, so a quirk stands in
// every local header and not just in one.
std::string with_each_member(const std::string& original,
                             const std::function<void(RawMember&)>& change) {
  std::vector<RawMember> members = test::raw_members_of(original);
  for (RawMember& member : members) change(member);
  return test::make_raw_zip(members);
}

// Repeats the signature of a zip end record and a byte FF, so that a search backwards for the end
// record meets false ones. 21 bytes are four rounds and a "P", one byte less than the shortest end
// record; 911 bytes leave room for whole false records.
std::string garbage(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes += "PK\x05\x06\xff"[i % 5];
  return bytes;
}

TEST(LocalHeaders, QuirksOfRealWritersReadAsTheSameForm) {
  struct Quirk {
    std::string name;
    std::function<void(RawMember&)> change;
    std::string after_end = {};
  };
  // The length is given because the value holds zero bytes, at which a plain literal would end.
  const std::string padding = test::extra_field(0xA220, std::string("\xA0\x28\0\0\0\0", 6));
  const std::string unix_time = test::extra_field(0x5455, std::string("\x03\x10\x20\x30\x40", 5));
  const std::string zip64_sizes(16, '\0');
  const Quirk quirks[] = {
      {"nothing but the writing again", [](RawMember&) {}},
      {"a line end after the end record", [](RawMember&) {}, "\n"},
      {"21 bytes after the end record", [](RawMember&) {}, garbage(21)},
      {"911 bytes after the end record", [](RawMember&) {}, garbage(911)},
      {"a local time stamp of its own", [](RawMember& m) { m.local_time = 0x5A2C8A6E; }},
      {"version 45 in the local header", [](RawMember& m) { m.local_version = 45; }},
      {"version 45 and the sizes in a local zip64 record",
       [](RawMember& m) {
         // 45 stands for version 4.5 of the zip format, the one that zip64 records call for.
         m.local_version = 45;
         m.local_zip64 = true;
       }},
      {"a data descriptor, the inflated size in the local header",
       [](RawMember& m) {
         // With a data descriptor the CRC and the sizes follow the data, so the local header need
         // not give them; here it gives the inflated size all the same.
         m.data_descriptor = true;
         m.local_size_with_descriptor = true;
       }},
      {"the UTF-8 flag in the local header only", [](RawMember& m) { m.local_flags = 0x0800; }},
      {"alignment padding in the local header", [&](RawMember& m) { m.local_extra = padding; }},
      {"a time record in the local header", [&](RawMember& m) { m.local_extra = unix_time; }},
      {"a zip64 record alone in the local header",
       [&](RawMember& m) { m.local_extra = test::extra_field(0x0001, zip64_sizes); }},
  };
  for (const Form& form : forms) {
    const std::string original = test::read_bytes(test::test_data() / form.file);
    const std::string expected = readings(original, form.opendocument);
    // Without this a form that cannot be read at all would pass: the same cause would come back
    // before and after the change.
    ASSERT_TRUE(expected.starts_with("[")) << form.file << ": " << expected;
    for (const Quirk& quirk : quirks) {
      SCOPED_TRACE(form.file + ": " + quirk.name);
      // The extra bytes go behind the finished archive, so the offsets within it still hold.
      const std::string bytes = with_each_member(original, quirk.change) + quirk.after_end;
      EXPECT_EQ(readings(bytes, form.opendocument), expected);
    }
  }
}

TEST(LocalHeaders, WhatWouldShowAnotherPackageIsRefusedForWhatItIs) {
  struct Refusal {
    std::string name;
    std::function<void(std::vector<RawMember>&)> change;
    std::string cause;
  };
  // The return type is spelled out: by deduction the lambda would return a copy, and the changes
  // would never reach the archive.
  const auto first_part = [](std::vector<RawMember>& parts) -> RawMember& { return parts.front(); };
  const Refusal refusals[] = {
      {"a local header names another part",
       [&](auto& parts) { first_part(parts).local_name = "xl/worksheets/sheet9.xml"; },
       "damaged zip archive (a local header names another part than the central directory)"},
      {"a local header names the part in another letter case",
       [&](auto& parts) {
         RawMember& part = first_part(parts);
         // Filled from the central name first, so that only the case of the last letter differs:
         // "a.xml" becomes "a.xmL".
         part.local_name = part.name;
         part.local_name.back() = static_cast<char>(std::toupper(part.local_name.back()));
       },
       "damaged zip archive (a local header names another part than the central directory)"},
      {"another compression method", [&](auto& parts) { first_part(parts).local_method = 0; },
       "gives another compression method than the central directory)"},
      {"another CRC where no data descriptor follows",
       [&](auto& parts) { first_part(parts).local_crc = 0x12345678; },
       "gives another size or CRC than the central directory)"},
      {"encrypted in the local header only",
       [&](auto& parts) { first_part(parts).local_flags = 0x0001; },
       "and the central directory differ on its encryption)"},
  };
  for (const Form& form : forms) {
    const std::string original = test::read_bytes(test::test_data() / form.file);
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(form.file + ": " + refusal.name);
      // A deflated part first, so that a changed method is a change (LibreOffice stores its
      // mimetype).
      std::vector<RawMember> parts = test::raw_members_of(original);
      // Stable, so the deflated parts keep their order among themselves, as do the others behind
      // them. Each refusal starts from parts read anew, so changes do not add up.
      std::stable_partition(parts.begin(), parts.end(),
                            [](const RawMember& m) { return m.method == 8; });
      // The name in the central directory, which the changes leave alone; the causes below name
      // the part by it.
      const std::string part = parts.front().name;
      refusal.change(parts);
      const std::string cause = readings(test::make_raw_zip(parts), form.opendocument);
      // Only the end is compared, since some causes hold the name of the part, which differs from
      // form to form.
      EXPECT_TRUE(cause.ends_with(refusal.cause)) << cause;
      // The cause for a differing name does not say which part it is, so its beginning has no part
      // name to check.
      if (!refusal.cause.starts_with("damaged zip archive (a local header names")) {
        EXPECT_TRUE(
            cause.starts_with("damaged zip archive (the local header of part " + part + " "))
            << cause;
      }
    }
  }
}

}  // namespace
}  // namespace zorva
