// Project files from their text.
#include "fuzz/fuzz_support.h"
#include "sv/project/project_record.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SV::ReadOptions options;
    options.ask_without_overlay = [](const std::string&) { return true; };
    try {
        SV::ReadProjectText(fuzz::text_of(data, size), fuzz::scratch() + "/fuzz.svp", options);
    } catch (const std::exception&) {
    }
    return 0;
}
