#include "app/failure_words.h"

#include "platform/text/byte_literal.h"

namespace zorva {
namespace {

// A class of causes: those that begin with `match`, or hold it anywhere.
struct CauseClass {
  std::string_view match;
  bool anywhere;
  std::string_view words;
};

constexpr std::string_view damaged =
    "formular je poskozeny; otevrete ho v Excelu nebo LibreOffice a ulozte znovu, nebo ho "
    "vezmete ze zalohy";
constexpr std::string_view too_much_text =
    "formular obsahuje mnohem vic textu nez jakykoli formular; zkontrolujte ho a ulozte znovu";
constexpr std::string_view no_access =
    "k souboru nemate pristup; pozadejte o pristup, nebo soubor presunte jinam";
constexpr std::string_view gone =
    "soubor behem agregace zmizel (presunuty nebo smazany); spustte "
    "agregaci znovu";
constexpr std::string_view disk_full = "disk je plny; uvolnete misto a spustte agregaci znovu";

// In order: the first that matches names the class.
constexpr CauseClass classes[] = {
    {"cannot be opened (the file is open in another program)", false,
     "soubor je otevreny v jinem programu; zavrete ho a spustte agregaci znovu"},
    {"cannot be opened (Permission denied)", false, no_access},
    {"cannot be opened (access denied)", false, no_access},
    {"cannot be opened (No such file or directory)", false, gone},
    {"cannot be opened (no such file or folder)", false, gone},
    {"cannot be opened (not a regular file)", false,
     "neni to soubor s formularem; presunte ho jinam"},
    {"cannot be opened", false,
     "soubor nelze otevrit; zkontrolujte pripojeni disku a spustte agregaci znovu"},
    {"cannot be read", false,
     "soubor nelze precist (chyba disku nebo site); zkontrolujte pripojeni a spustte agregaci "
     "znovu"},
    {"cannot be listed", false,
     "slozku nelze projit (chyba disku nebo site); zkontrolujte pripojeni a spustte agregaci "
     "znovu"},
    {"cannot determine the working folder", false,
     "nelze zjistit slozku, ve ktere program bezi; spustte ho znovu ze slozky s formulari"},
    {"cannot create the folder", false,
     "nelze vytvorit slozku pro tabulky; zkontrolujte, ze do slozky lze zapisovat"},
    {"cannot be created", false,
     "soubor nelze vytvorit; zkontrolujte, ze do slozky lze zapisovat a ze soubor neni otevreny "
     "v jinem programu"},
    {"cannot be written (No space left on device)", false, disk_full},
    {"cannot be written (the disk is full)", false, disk_full},
    {"cannot be written", false, "soubor nelze zapsat; zkontrolujte disk a spustte agregaci znovu"},
    {"cannot be removed", false,
     "soubor z drivejsiho behu nelze smazat; zavrete ho, je-li otevreny, a spustte agregaci "
     "znovu"},
    {"cannot write to standard output", false,
     "vypis programu nelze zapsat; spustte program znovu bez presmerovani vystupu"},
    {"out of memory", true, "nedostatek pameti; zavrete jine programy a spustte agregaci znovu"},
    {"not a zip archive (the file is empty)", false, "soubor je prazdny; ulozte formular znovu"},
    {"not a zip archive (an OLE compound file", false,
     "soubor je stary sesit Excelu (.xls); otevrete ho v Excelu a ulozte jako .xlsx"},
    {"not a zip archive", false,
     "soubor neni tabulka Excelu ani LibreOffice, nebo je neuplny; otevrete ho a ulozte znovu"},
    {"password-protected", false,
     "formular je chraneny heslem; otevrete ho, zruste heslo a ulozte ho"},
    {"not a workbook (an OpenDocument spreadsheet", false,
     "soubor je tabulka LibreOffice s priponou Excelu; ulozte ho s priponou .ods, nebo jako "
     ".xlsx"},
    {"not an OpenDocument spreadsheet (a workbook", false,
     "soubor je sesit Excelu s priponou .ods; ulozte ho s priponou .xlsx, nebo jako .ods"},
    {"too large for a form", false,
     "soubor je mnohem vetsi nez jakykoli formular; neni to formular, presunte ho jinam"},
    {"(a zip bomb)", true,
     "formular se rozbali do obrovske velikosti, jakou zadny formular nema; nepouzivejte ho"},
    {"texts of more than", true, too_much_text},
    {"repeats texts to more than", true, too_much_text},
    {"longer than 16 MiB", true, too_much_text},
    {"past 32 MiB", true, too_much_text},
    {"XML elements nested", true,
     "formular ma strukturu, jakou zadny tabulkovy program nevytvori; otevrete ho a ulozte "
     "znovu"},
    {"XML entity declarations are not allowed", true,
     "formular obsahuje nepovolene deklarace; otevrete ho v Excelu nebo LibreOffice a ulozte "
     "znovu"},
};

}  // namespace

std::string_view failure_words(std::string_view cause, bool of_a_file) {
  for (const CauseClass& c : classes)
    if (c.anywhere ? cause.find(c.match) != std::string_view::npos : cause.starts_with(c.match))
      return c.words;
  // Every other cause of a form is damage of its package, its XML or its values.
  return of_a_file ? damaged : "necekana chyba; spustte agregaci znovu";
}

std::string told_cause(std::string_view cause, bool of_a_file) {
  return std::string(failure_words(cause, of_a_file)) + " (" + platform::ascii_escaped(cause) + ")";
}

}  // namespace zorva
