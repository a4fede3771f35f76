// The XML reader over any bytes; a tree that reads is written and read back,
// and must come out the same.
#include "fuzz/fuzz_support.h"
#include "xml/spirit/spirit.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xml::spirit doc;
    try {
        doc.parse(fuzz::text_of(data, size));
    } catch (const xml::exception&) {
        return 0;
    }
    std::ostringstream first;
    doc.write(first);
    xml::spirit back;
    back.parse(first.str());
    std::ostringstream second;
    back.write(second);
    if (first.str() != second.str())
        std::abort();
    return 0;
}
