// Texts and files meant to hurt the reader: running out of memory in the
// middle of a parse, a tree that would outgrow its budget, and paths that
// name a FIFO or a device instead of a file.

#include "xml/spirit/spirit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ios>
#include <new>
#include <string>
#include <sys/stat.h>

#include "tree_text.h"

using xml_test::tree_text;

// The replacements below pair operator new with free: what GCC takes for a
// mismatch where it inlines them is the point of replacing both.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations of this thread fail, once armed, after the given number of
// successes; the others go to malloc as usual.
thread_local long allocations_left = -1;

struct failing_allocations {
    explicit failing_allocations(long successes) { allocations_left = successes; }
    ~failing_allocations() { allocations_left = -1; }
};

} // namespace

void* operator new(std::size_t size)
{
    if (allocations_left == 0)
        throw std::bad_alloc();
    if (allocations_left > 0)
        --allocations_left;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::filesystem::path scratch(const std::string& name)
{
    const auto dir = std::filesystem::path(SV_TEST_BINARY_DIR) / "xml_hostile_scratch";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / name);
    return dir / name;
}

TEST(XmlHostile, RunningOutOfMemoryAnywhereInAParseLeavesAFreeableDocument)
{
    const std::string text = "<a x='1'><b y='long enough to need a buffer of its own'><c/><c/></b>"
                             + repeat("<d><e/></d>", 20) + "</a>";
    long successes = 0;
    for (;; ++successes) {
        xml::spirit doc;
        bool failed = false;
        {
            const failing_allocations guard(successes);
            try {
                doc.parse(text);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            // Still failing: taking the partial tree down must not allocate.
            doc.clear();
        }
        if (!failed)
            break;
    }
    EXPECT_GT(successes, 40); // every allocation of the parse was made to fail once
}

TEST(XmlHostile, ATreeBeyondTheMemoryLimitIsRefused)
{
    struct limit_case {
        const char* what;
        std::string text;
    };
    const limit_case cases[] = {
        {"many small elements", "<a>" + repeat("<b/>", 10000) + "</a>"},
        {"many attributes", "<a " + [] {
             std::string attrs;
             for (int i = 0; i < 5000; ++i)
                 attrs += "n" + std::to_string(i) + "='' ";
             return attrs;
         }() + "/>"},
        {"one long value", "<a v='" + std::string(300000, 'x') + "'/>"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.what);
        xml::spirit doc;
        EXPECT_THROW(doc.parse(c.text, 256 * 1024), xml::document_too_large);
        EXPECT_NO_THROW(doc.parse(c.text, 64 * 1024 * 1024));
    }
    const xml::document_too_large refused;
    EXPECT_STREQ(refused.what(), "document too large");
    EXPECT_NE(dynamic_cast<const xml::stream_parse_error*>(&refused), nullptr);
}

TEST(XmlHostile, TheDefaultLimitRefusesAMarkupBomb)
{
    // A few megabytes of empty elements would take hundreds of megabytes.
    const std::string text = "<a>" + repeat("<b/>", 2'500'000) + "</a>";
    xml::spirit doc;
    EXPECT_THROW(doc.parse(text), xml::document_too_large);
}

TEST(XmlHostile, ReadRefusesWhatIsNotARegularFileWithoutBlocking)
{
    const auto fifo = scratch("pipe.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {fifo.string(), "/dev/zero", fifo.parent_path().string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        xml::spirit doc;
        doc.create("kept");
        try {
            doc.read(path);
            ADD_FAILURE() << "read";
        } catch (const std::ios_base::failure& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(tree_text(doc), "kept");
    }
}

} // namespace
