#include "app/failure_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zorva {
namespace {

// Every kind of failure (the README's failure table), in its words: the Czech text says what to
// do after a semicolon, the console's stays ASCII, kontrola.txt's has its diacritics, and the
// cause follows as it is. A form's own failures let the run check the other forms; the run's own
// end it. The words come from the kind alone: a cause that holds the words of another kind (text
// a form chose) changes nothing.
TEST(FailureWords, EachKindInItsWords) {
  struct Case {
    Failure kind;
    bool forms_own;
    std::string_view begins;  // the console's words begin so
  };
  const Case cases[] = {
      {Failure::damaged, true, "formular je poskozeny"},
      {Failure::not_a_spreadsheet, true,
       "soubor neni tabulka Excelu ani LibreOffice, nebo je neuplny; vezmete ho ze zalohy"},
      {Failure::empty_file, true, "soubor je prazdny; vezmete ho ze zalohy"},
      {Failure::legacy_xls, true, "soubor je stary sesit Excelu (.xls)"},
      {Failure::password, true, "formular je chraneny heslem"},
      {Failure::opendocument_as_workbook, true, "soubor je tabulka LibreOffice s priponou Excelu"},
      {Failure::workbook_as_ods, true, "soubor je sesit Excelu s priponou .ods"},
      {Failure::too_large, true, "soubor je mnohem vetsi nez jakykoli formular"},
      {Failure::bomb, true, "formular se rozbali do obrovske velikosti"},
      {Failure::too_much_text, true, "formular obsahuje mnohem vic textu"},
      {Failure::nested_too_deep, true, "formular ma strukturu, jakou zadny tabulkovy program"},
      {Failure::entity_declarations, true, "formular obsahuje nepovolene deklarace"},
      {Failure::open_elsewhere, true, "soubor je otevreny v jinem programu; zavrete ho"},
      {Failure::no_access, true, "k souboru nemate pristup"},
      {Failure::gone, true, "soubor behem agregace zmizel"},
      {Failure::not_a_file, true, "neni to soubor s formularem"},
      {Failure::cannot_open, true, "soubor nelze otevrit"},
      {Failure::cannot_read, true, "soubor nelze precist (chyba disku nebo site)"},
      {Failure::out_of_memory, false, "nedostatek pameti"},
      {Failure::cannot_list, false, "slozku nelze projit"},
      {Failure::no_working_folder, false, "nelze zjistit slozku, ve ktere program bezi"},
      {Failure::cannot_create_folder, false, "nelze vytvorit slozku pro tabulky"},
      {Failure::cannot_create, false, "soubor nelze vytvorit"},
      {Failure::output_open_elsewhere, false,
       "soubor je otevreny v jinem programu (treba v Excelu); zavrete ho"},
      {Failure::disk_full, false, "disk je plny"},
      {Failure::cannot_write, false, "soubor nelze zapsat"},
      {Failure::cannot_remove, false, "soubor z drivejsiho behu nelze smazat"},
      {Failure::output_failed, false, "vypis programu nelze zapsat"},
      {Failure::unexpected, false, "necekana chyba"},
  };
  const auto ascii = [](std::string_view text) {
    return std::ranges::all_of(text, [](char ch) {
      return static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7f;
    });
  };
  // A cause a form could have chosen to pass for another kind.
  const std::string cause = "no such part xl/x: out of memory";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begins);
    EXPECT_EQ(is_a_forms_failure(c.kind), c.forms_own);
    const std::string told = told_cause(c.kind, cause);
    EXPECT_TRUE(told.starts_with(c.begins)) << told;
    EXPECT_TRUE(told.ends_with(" (" + cause + ")")) << told;
    EXPECT_TRUE(ascii(told)) << told;
    EXPECT_NE(failure_words(c.kind).find("; "), std::string_view::npos);
    const std::string reported = reported_cause(c.kind, cause + " \xC5\xBE");
    EXPECT_TRUE(reported.ends_with(" (" + cause + " \xC5\xBE)")) << reported;
    EXPECT_NE(failure_words(c.kind, true).find("; "), std::string_view::npos);
  }
  // kontrola.txt's words are the console's with their diacritics.
  EXPECT_EQ(failure_words(Failure::damaged, true),
            "formulář je poškozený; otevřete ho v Excelu nebo LibreOffice a uložte znovu, nebo ho "
            "vezměte ze zálohy");
  // A cause escaped on the console: no byte of a form's text turns the line round.
  EXPECT_EQ(told_cause(Failure::damaged, "bad \xE2\x80\xAE"),
            std::string(failure_words(Failure::damaged)) + " (bad \\xe2\\x80\\xae)");
}

}  // namespace
}  // namespace zorva
