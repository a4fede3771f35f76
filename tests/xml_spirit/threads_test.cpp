#include "xml/spirit/spirit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tree_text.h"

namespace {

// A document that touches most of the grammar: declaration, DOCTYPE with an
// internal subset, comments, PIs, CDATA, references and nesting.
std::string sample(int variant)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE project [\n"
        "  <!ELEMENT project ((segment | overlay)*, (a, b?)+)>\n"
        "  <!ATTLIST segment id ID #REQUIRED refs IDREFS #IMPLIED kind (x|y) 'x'>\n"
        "  <!ENTITY e \"&#65;\">\n"
        "]>\n<!-- caf\xC3\xA9 -->\n<project v=\"" +
        std::to_string(variant) + "\">\n";
    for (int i = 0; i < 40; ++i)
        text += "  <segment id=\"s" + std::to_string(i) +
                "\" name=\"a&amp;b&lt;c&#x41;&e;\" t='\t'>text<![CDATA[<x>]]><?pi?>"
                "<frame n=\"" + std::to_string(i * variant) + "\"/></segment>\n";
    text += "</project>\n";
    return text;
}

} // namespace

TEST(XmlThreads, EightParsesAtOnceGiveTheSameTreesAsOneAtATime)
{
    constexpr int threads = 8;
    constexpr int rounds = 20;
    std::vector<std::string> texts, expected_trees, expected_output;
    for (int t = 0; t < threads; ++t) {
        texts.push_back(sample(t + 1));
        xml::spirit doc;
        doc.parse(texts.back());
        expected_trees.push_back(xml_test::tree_text(doc));
        std::ostringstream out;
        doc.write(out);
        expected_output.push_back(out.str());
    }

    std::atomic<int> ready{0};
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
            } // start together
            for (int r = 0; r < rounds; ++r) {
                xml::spirit doc;
                doc.parse(texts[t]);
                std::ostringstream out;
                doc.write(out);
                if (xml_test::tree_text(doc) != expected_trees[t] || out.str() != expected_output[t])
                    ++mismatches[t];
                // Failing parses unwind through the grammar at the same time.
                try {
                    doc.parse(texts[t].substr(0, texts[t].size() / 2));
                    ++mismatches[t];
                } catch (const xml::stream_parse_error&) {
                }
            }
        });
    }
    for (std::thread& th : pool)
        th.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(XmlThreads, DeepestAcceptedNestingParsesOnEveryThread)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "<e a='1'>";
    for (int i = 0; i < 1000; ++i)
        text += "</e>";
    std::vector<std::thread> pool;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([&] {
            xml::spirit doc;
            try {
                doc.parse(text);
            } catch (...) {
                failures.fetch_add(1);
            }
        });
    for (std::thread& th : pool)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
