#pragma once

struct XML_ParserStruct;

namespace zorva::platform {

/// Gives a new parser the process's hash salt: one secret drawn when the process first needs it,
/// so that a document's names cannot be chosen to collide in expat's hash tables, without the
/// system call for a fresh secret that expat makes for every parser (several a form).
void salt_parser(XML_ParserStruct* parser);

}  // namespace zorva::platform
