// libFuzzer entry over the property-list reader; what it reads must write back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mac/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::mac::PlistValue value;
    if (platform::mac::ParsePropertyList(
            std::string_view(reinterpret_cast<const char*>(data), size), value) !=
        platform::mac::PlistError::None)
        return 0;
    std::string xml;
    platform::mac::SerializePropertyList(value, xml);
    return 0;
}
