#pragma once

#include <string_view>

namespace zorva::platform {

/// Whether a compound file (the OLE container of legacy Office files and of encrypted Office
/// Open XML packages, MS-CFB) lists a stream of this ASCII name in its directory. False for
/// bytes that are no such file or whose directory cannot be followed.
bool compound_file_has_stream(std::string_view bytes, std::string_view name);

}  // namespace zorva::platform
