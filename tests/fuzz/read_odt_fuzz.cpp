// libFuzzer target: the OpenDocument reader on any bytes, from the zip archive to the FormRow.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "forms/read_file.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto type : {zorva::ReadType::header, zorva::ReadType::body}) {
    try {
      zorva::read_odt_bytes(bytes, type);
    } catch (const zorva::Error&) {
      // A clean failure is a fine answer to damaged input.
    }
  }
  return 0;
}
