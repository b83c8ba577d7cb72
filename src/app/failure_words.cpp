/*
 * Turns a failure's kind into Czech advice for the person running the aggregation. One switch
 * yields the wording as a pair, plain ASCII and with diacritics, and failure_words picks one of
 * them. The two cause functions build on it by adding the escaped technical cause in brackets,
 * each with the escaping that suits its destination. A second switch sorts the same kinds into
 * those of a single form and those of the whole run, so a new kind needs a place in both. Nothing
 * here keeps state.
 */
#include "app/failure_words.h"

#include "platform/text/byte_literal.h"

namespace zorva {
namespace {

// Both views point at string literals, which live as long as the program, so a pair can be copied
// and returned freely. Text built at run time must not be put here, as nothing would own it.
struct Words {
  // Has to stay pure ASCII: told_cause escapes the cause but passes these words on as they are.
  std::string_view ascii;
  std::string_view czech;
};

// Adjacent literals are joined with nothing between them, so a piece that breaks between words
// carries the space at its own end. The same holds for the split texts below.
constexpr Words damaged = {
    "formular je poskozeny; otevrete ho v Excelu nebo LibreOffice a ulozte znovu, nebo ho "
    "vezmete ze zalohy",
    "formulář je poškozený; otevřete ho v Excelu nebo LibreOffice a uložte znovu, nebo ho "
    "vezměte ze zálohy"};

// The switch has no default, so a compiler that warns of unhandled enumerators can point out a
// kind added without words. At run time such a kind gets the general text at the end. Both
// spellings of a case must give the same advice, since the console shows one and the report the
// other.
Words words_of(Failure kind) {
  switch (kind) {
    case Failure::damaged:
      return damaged;
    case Failure::not_a_spreadsheet:
      return {
          "soubor neni tabulka Excelu ani LibreOffice, nebo je neuplny; vezmete ho ze zalohy "
          "nebo si ho vyzadejte znovu",
          "soubor není tabulka Excelu ani LibreOffice, nebo je neúplný; vezměte ho ze zálohy "
          "nebo si ho vyžádejte znovu"};
    case Failure::empty_file:
      return {"soubor je prazdny; vezmete ho ze zalohy nebo si ho vyzadejte znovu",
              "soubor je prázdný; vezměte ho ze zálohy nebo si ho vyžádejte znovu"};
    case Failure::legacy_xls:
      return {"soubor je stary sesit Excelu (.xls); otevrete ho v Excelu a ulozte jako .xlsx",
              "soubor je starý sešit Excelu (.xls); otevřete ho v Excelu a uložte jako .xlsx"};
    case Failure::password:
      return {"formular je chraneny heslem; otevrete ho, zruste heslo a ulozte ho",
              "formulář je chráněný heslem; otevřete ho, zrušte heslo a uložte ho"};
    // This case and the next mirror each other: the contents are of one format and the extension
    // of the other. Each offers two ways out, giving the file the extension of its contents or
    // saving it in the format its name promises.
    case Failure::opendocument_as_workbook:
      return {
          "soubor je tabulka LibreOffice s priponou Excelu; ulozte ho s priponou .ods, nebo "
          "jako .xlsx",
          "soubor je tabulka LibreOffice s příponou Excelu; uložte ho s příponou .ods, nebo "
          "jako .xlsx"};
    case Failure::workbook_as_ods:
      return {"soubor je sesit Excelu s priponou .ods; ulozte ho s priponou .xlsx, nebo jako .ods",
              "soubor je sešit Excelu s příponou .ods; uložte ho s příponou .xlsx, nebo jako .ods"};
    // Three kinds deal with excess, each with its own advice: a file that is itself too large is
    // to be moved away, one that unpacks to an enormous size is not to be used, and one with too
    // much text is to be checked and saved again.
    case Failure::too_large:
      return {"soubor je mnohem vetsi nez jakykoli formular; neni to formular, presunte ho jinam",
              "soubor je mnohem větší než jakýkoli formulář; není to formulář, přesuňte ho jinam"};
    case Failure::bomb:
      return {
          "formular se rozbali do obrovske velikosti, jakou zadny formular nema; "
          "nepouzivejte ho",
          "formulář se rozbalí do obrovské velikosti, jakou žádný formulář nemá; "
          "nepoužívejte ho"};
    case Failure::too_much_text:
      return {
          "formular obsahuje mnohem vic textu nez jakykoli formular; zkontrolujte ho a "
          "ulozte znovu",
          "formulář obsahuje mnohem víc textu než jakýkoli formulář; zkontrolujte ho a "
          "uložte znovu"};
    case Failure::nested_too_deep:
      return {
          "formular ma strukturu, jakou zadny tabulkovy program nevytvori; otevrete ho a "
          "ulozte znovu",
          "formulář má strukturu, jakou žádný tabulkový program nevytvoří; otevřete ho a "
          "uložte znovu"};
    case Failure::entity_declarations:
      return {
          "formular obsahuje nepovolene deklarace; otevrete ho v Excelu nebo LibreOffice a "
          "ulozte znovu",
          "formulář obsahuje nepovolené deklarace; otevřete ho v Excelu nebo LibreOffice a "
          "uložte znovu"};
    // Nearly the same words as output_open_elsewhere, but this one is about a form being read. The
    // two must stay separate kinds, because is_a_forms_failure answers true for this one and false
    // for the other.
    case Failure::open_elsewhere:
      return {"soubor je otevreny v jinem programu; zavrete ho a spustte agregaci znovu",
              "soubor je otevřený v jiném programu; zavřete ho a spusťte agregaci znovu"};
    case Failure::no_access:
      return {"k souboru nemate pristup; pozadejte o pristup, nebo soubor presunte jinam",
              "k souboru nemáte přístup; požádejte o přístup, nebo soubor přesuňte jinam"};
    case Failure::gone:
      return {"soubor behem agregace zmizel (presunuty nebo smazany); spustte agregaci znovu",
              "soubor během agregace zmizel (přesunutý nebo smazaný); spusťte agregaci znovu"};
    case Failure::not_a_file:
      return {"neni to soubor s formularem; presunte ho jinam",
              "není to soubor s formulářem; přesuňte ho jinam"};
    case Failure::cannot_open:
      return {"soubor nelze otevrit; zkontrolujte pripojeni disku a spustte agregaci znovu",
              "soubor nelze otevřít; zkontrolujte připojení disku a spusťte agregaci znovu"};
    case Failure::cannot_read:
      return {
          "soubor nelze precist (chyba disku nebo site); zkontrolujte pripojeni a spustte "
          "agregaci znovu",
          "soubor nelze přečíst (chyba disku nebo sítě); zkontrolujte připojení a spusťte "
          "agregaci znovu"};
    // Fetching these words allocates nothing, as they are literals; only told_cause and
    // reported_cause build new strings.
    case Failure::out_of_memory:
      return {"nedostatek pameti; zavrete jine programy a spustte agregaci znovu",
              "nedostatek paměti; zavřete jiné programy a spusťte agregaci znovu"};
    case Failure::cannot_list:
      return {
          "slozku nelze projit (chyba disku nebo site); zkontrolujte pripojeni a spustte "
          "agregaci znovu",
          "složku nelze projít (chyba disku nebo sítě); zkontrolujte připojení a spusťte "
          "agregaci znovu"};
    case Failure::no_working_folder:
      return {
          "nelze zjistit slozku, ve ktere program bezi; spustte ho znovu ze slozky s "
          "formulari",
          "nelze zjistit složku, ve které program běží; spusťte ho znovu ze složky s "
          "formuláři"};
    case Failure::cannot_create_folder:
      return {"nelze vytvorit slozku pro tabulky; zkontrolujte, ze do slozky lze zapisovat",
              "nelze vytvořit složku pro tabulky; zkontrolujte, že do složky lze zapisovat"};
    case Failure::cannot_create:
      return {
          "soubor nelze vytvorit; zkontrolujte, ze do slozky lze zapisovat a ze soubor neni "
          "otevreny v jinem programu",
          "soubor nelze vytvořit; zkontrolujte, že do složky lze zapisovat a že soubor není "
          "otevřený v jiném programu"};
    case Failure::output_open_elsewhere:
      return {
          "soubor je otevreny v jinem programu (treba v Excelu); zavrete ho a spustte "
          "agregaci znovu",
          "soubor je otevřený v jiném programu (třeba v Excelu); zavřete ho a spusťte "
          "agregaci znovu"};
    case Failure::disk_full:
      return {"disk je plny; uvolnete misto a spustte agregaci znovu",
              "disk je plný; uvolněte místo a spusťte agregaci znovu"};
    case Failure::cannot_write:
      return {"soubor nelze zapsat; zkontrolujte disk a spustte agregaci znovu",
              "soubor nelze zapsat; zkontrolujte disk a spusťte agregaci znovu"};
    case Failure::cannot_remove:
      return {
          "soubor z drivejsiho behu nelze smazat; zavrete ho, je-li otevreny, a spustte "
          "agregaci znovu",
          "soubor z dřívějšího běhu nelze smazat; zavřete ho, je-li otevřený, a spusťte "
          "agregaci znovu"};
    case Failure::output_failed:
      return {"vypis programu nelze zapsat; spustte program znovu bez presmerovani vystupu",
              "výpis programu nelze zapsat; spusťte program znovu bez přesměrování výstupu"};
    // Leaves the switch for the return below, so this kind and a value without a case share one
    // text.
    case Failure::unexpected:
      break;
  }
  return {"necekana chyba; spustte agregaci znovu", "nečekaná chyba; spusťte agregaci znovu"};
}

}  // namespace

// Lists the kinds of both answers by name instead of using a default, so that a new enumerator can
// draw a compiler warning and gets sorted on purpose.
bool is_a_forms_failure(Failure kind) {
  switch (kind) {
    case Failure::damaged:
    case Failure::not_a_spreadsheet:
    case Failure::empty_file:
    case Failure::legacy_xls:
    case Failure::password:
    case Failure::opendocument_as_workbook:
    case Failure::workbook_as_ods:
    case Failure::too_large:
    case Failure::bomb:
    case Failure::too_much_text:
    case Failure::nested_too_deep:
    case Failure::entity_declarations:
    case Failure::open_elsewhere:
    case Failure::no_access:
    case Failure::gone:
    case Failure::not_a_file:
    case Failure::cannot_open:
    case Failure::cannot_read:
      return true;
    // Judged by kind alone: running out of memory counts as the run's own failure even if it
    // happened while a form was being read. Likewise a folder that cannot be listed belongs here,
    // while a file that cannot be read belongs above.
    case Failure::out_of_memory:
    case Failure::cannot_list:
    case Failure::no_working_folder:
    case Failure::cannot_create_folder:
    case Failure::cannot_create:
    case Failure::output_open_elsewhere:
    case Failure::disk_full:
    case Failure::cannot_write:
    case Failure::cannot_remove:
    case Failure::output_failed:
    case Failure::unexpected:
      break;
  }
  // Also the answer for a value that matches no case, so an unknown failure ends the run and is
  // not put down to one form.
  return false;
}

// The view stays valid after the local pair is gone, because it refers to the literal and not to
// the pair.
std::string_view failure_words(Failure kind, bool with_diacritics) {
  const Words words = words_of(kind);
  return with_diacritics ? words.czech : words.ascii;
}

// Leaves with_diacritics at its default of false. For disk_full with the cause "x" the result is
// "disk je plny; uvolnete misto a spustte agregaci znovu (x)".
std::string told_cause(Failure kind, std::string_view cause) {
  return std::string(failure_words(kind)) + " (" + platform::ascii_escaped(cause) + ")";
}

// Passes true for the spelling with diacritics and escapes as UTF-8, so the result is not ASCII
// and suits the report, not the console.
std::string reported_cause(Failure kind, std::string_view cause) {
  return std::string(failure_words(kind, true)) + " (" + platform::utf8_escaped(cause) + ")";
}

}  // namespace zorva
