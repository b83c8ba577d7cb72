/*
 * Fixes the known form types, keyed in lower case, and the lowering that a prefix from a file name
 * goes through before it is looked up; a key with a capital would never be found.
 */
#include "collect/prefix_types.h"

#include "platform/text/ascii.h"

namespace zorva {

PrefixTypes make_prefix_types() {
  return {
      {"00", {"Typ formuláře: 00-formular-necpal"}},
      {"01", {"Typ formuláře: 01-formular-indikacni-dotaznik"}},
      {"02a", {"Typ formuláře: 02A-formular-zaznam-intervence"}},
      {"02b", {"Typ formuláře: 02B-formular-ipos-pro-pacienty"}},
      {"02c", {"Typ formuláře: 02C-formular-ipos-pro-personal"}},
      {"03", {"Typ formuláře: 03-formular-ukonceni-intervence"}},
      {"04", {"Typ formuláře: 04-formular-VOC"}},
  };
}

std::string lowered_prefix(std::string_view prefix) {
  return platform::ascii_lowered(prefix);
}

}  // namespace zorva
