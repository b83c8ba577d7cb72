#include "platform/xml/parser_salt.h"

#include <expat.h>

#include <random>

namespace zorva::platform {

void salt_parser(XML_ParserStruct* parser) {
  static const unsigned long salt = [] {
    std::random_device secret;
    unsigned long drawn = 0;
    while (drawn == 0) drawn = (static_cast<unsigned long>(secret()) << 16) ^ secret();
    return drawn;
  }();
  XML_SetHashSalt(parser, salt);
}

}  // namespace zorva::platform
