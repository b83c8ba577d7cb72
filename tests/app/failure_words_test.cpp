#include "app/failure_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zorva {
namespace {

// Each cause a run can meet (the README's failure table), in the words of its class: the Czech
// text says what to do, every line stays ASCII, and the cause follows as it is.
TEST(FailureWords, EachCauseInTheWordsOfItsClass) {
  struct Case {
    std::string_view cause;
    bool of_a_file;
    std::string_view begins;  // the words begin so
  };
  const Case cases[] = {
      {"not a zip archive", true, "soubor neni tabulka Excelu ani LibreOffice"},
      {"not a zip archive (the file is empty)", true, "soubor je prazdny"},
      {"not a zip archive (an OLE compound file, perhaps a legacy .xls workbook)", true,
       "soubor je stary sesit Excelu (.xls)"},
      {"password-protected (an encrypted workbook, not a zip archive)", true,
       "formular je chraneny heslem"},
      {"password-protected (an encrypted OpenDocument file)", true, "formular je chraneny heslem"},
      {"password-protected (part xl/workbook.xml is encrypted)", true,
       "formular je chraneny heslem"},
      {"not a workbook (an OpenDocument spreadsheet under a workbook name)", true,
       "soubor je tabulka LibreOffice s priponou Excelu"},
      {"not an OpenDocument spreadsheet (a workbook under an .ods name)", true,
       "soubor je sesit Excelu s priponou .ods"},
      {"not a workbook (no part _rels/.rels)", true, "formular je poskozeny"},
      {"no such part xl/worksheets/sheet1.xml", true, "formular je poskozeny"},
      {"sheet \"data\" has no part (no relationship rId1)", true, "formular je poskozeny"},
      {"not an OpenDocument spreadsheet (no part content.xml)", true, "formular je poskozeny"},
      {"too large for a form (257 MiB)", true, "soubor je mnohem vetsi nez jakykoli formular"},
      {"damaged zip archive (a local header names another part than the central directory)", true,
       "formular je poskozeny"},
      {"part xl/worksheets/sheet1.xml is damaged (CRC error)", true, "formular je poskozeny"},
      {"part xl/workbook.xml cannot be read (Compression method not supported)", true,
       "formular je poskozeny"},
      {"damaged zip archive (two parts named xl/workbook.xml)", true, "formular je poskozeny"},
      {"part xl/worksheets/sheet1.xml line 14: mismatched tag", true, "formular je poskozeny"},
      {"part content.xml line 1: XML entity declarations are not allowed", true,
       "formular obsahuje nepovolene deklarace"},
      {"part content.xml inflates to more than 304 MiB (a zip bomb)", true,
       "formular se rozbali do obrovske velikosti"},
      {"part xl/sharedStrings.xml line 1: an XML token longer than 16 MiB", true,
       "formular obsahuje mnohem vic textu"},
      {"a text longer than 16 MiB", true, "formular obsahuje mnohem vic textu"},
      {"sheet \"data\" holds texts of more than 256 MiB", true, "formular obsahuje mnohem vic"},
      {"table \"data\" repeats texts to more than 256 MiB", true, "formular obsahuje mnohem vic"},
      {"shared strings past 32 MiB", true, "formular obsahuje mnohem vic textu"},
      {"styles past 32 MiB", true, "formular obsahuje mnohem vic textu"},
      {"part content.xml line 9: XML elements nested more than 100000 deep", true,
       "formular ma strukturu, jakou zadny tabulkovy program nevytvori"},
      {"sheet \"data\" cell B7: bad number \"4x\"", true, "formular je poskozeny"},
      {"shared string 17 out of range (9 strings)", true, "formular je poskozeny"},
      {"cannot be opened (the file is open in another program)", true,
       "soubor je otevreny v jinem programu; zavrete ho a spustte agregaci znovu"},
      {"cannot be opened (Permission denied)", true, "k souboru nemate pristup"},
      {"cannot be opened (access denied)", true, "k souboru nemate pristup"},
      {"cannot be opened (No such file or directory)", true, "soubor behem agregace zmizel"},
      {"cannot be opened (not a regular file)", true, "neni to soubor s formularem"},
      {"cannot be opened (Too many open files)", true, "soubor nelze otevrit"},
      {"cannot be read (Input/output error)", true, "soubor nelze precist (chyba disku nebo site)"},
      {"cannot be listed (Input/output error)", true, "slozku nelze projit"},
      {"cannot determine the working folder (No such file or directory)", false,
       "nelze zjistit slozku, ve ktere program bezi"},
      {"out of memory", true, "nedostatek pameti"},
      {"out of memory", false, "nedostatek pameti"},
      {"part xl/worksheets/sheet1.xml line 1: out of memory", true, "nedostatek pameti"},
      {"cannot create the folder (Permission denied)", true, "nelze vytvorit slozku pro tabulky"},
      {"cannot be created (Is a directory)", true, "soubor nelze vytvorit"},
      {"cannot be written (No space left on device)", true, "disk je plny"},
      {"cannot be written (the disk is full)", true, "disk je plny"},
      {"cannot be written (Is a directory)", true, "soubor nelze zapsat"},
      {"cannot be removed (Permission denied)", true, "soubor z drivejsiho behu nelze smazat"},
      {"cannot write to standard output (Broken pipe)", false, "vypis programu nelze zapsat"},
      {"unexpected failure", false, "necekana chyba"},
      {"basic_string::_M_create", false, "necekana chyba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    const std::string told = told_cause(c.cause, c.of_a_file);
    EXPECT_TRUE(told.starts_with(c.begins)) << told;
    EXPECT_TRUE(told.ends_with(" (" + std::string(c.cause) + ")")) << told;
    EXPECT_TRUE(std::ranges::all_of(told, [](char ch) {
      return static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7f;
    })) << told;
    // What to do: every class says it after a semicolon.
    EXPECT_NE(failure_words(c.cause, c.of_a_file).find("; "), std::string_view::npos);
  }
}

}  // namespace
}  // namespace zorva
