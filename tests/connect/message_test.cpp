/*
 * Checks the XML messages in both directions: the text a created message gives, and the type a
 * parsed text yields. It also covers the failure paths, where a text that cannot be parsed must
 * leave an empty message behind and a reply of the wrong type becomes a BadMessage exception. Two
 * helpers turn those exceptions into strings, so that the tests can compare their wording.
 */
#include "connect/message.h"

#include <gtest/gtest.h>

#include <sstream>

using SV::Message;
using SV::MessageType;

namespace {

const std::string declaration = "<?xml version=\"1.0\" ?>\n";

// The marker text keeps a missing throw apart from an exception whose text is empty, which is a
// valid result below.
std::string bad_message_text(Message& m)
{
    try {
        m.throw_bad_message();
    } catch (const SV::BadMessage& e) {
        return e.what();
    }
    return "not thrown";
}

std::string parse_failure(const std::string& text)
{
    // Starts from a type other than Empty, so the check in the handler shows that the failed parse
    // reset it.
    Message m(MessageType::Underlay);
    try {
        m.message_parse(text);
    } catch (const std::exception& e) {
        EXPECT_EQ(m.type(), MessageType::Empty) << "a failed parse leaves the empty message";
        EXPECT_EQ(m.message_text(), "");
        return e.what();
    }
    return "parsed";
}

} // namespace

TEST(InterchangeMessage, TypeWordsRoundTripExactly)
{
    // The order must match the values of the enumeration, because the loop casts its index to a
    // MessageType. A new type needs a word here and a higher loop limit.
    const char* words[] = {"Empty", "Error", "Underlay", "Overlay", "Transformations", "Project", "PossibleActions"};
    for (int i = 0; i < 7; ++i) {
        std::ostringstream out;
        out << static_cast<MessageType>(i);
        EXPECT_EQ(out.str(), words[i]);
        std::istringstream in(words[i]);
        MessageType t = MessageType::Empty;
        EXPECT_TRUE(in >> t);
        EXPECT_EQ(static_cast<int>(t), i);
    }
    std::istringstream lower("overlay");
    MessageType t = MessageType::Error;
    // A word in the wrong case puts the stream into its failed state and leaves the target
    // untouched.
    EXPECT_FALSE(lower >> t);
    EXPECT_EQ(t, MessageType::Error);
}

TEST(InterchangeMessage, TextOfFreshAndCreatedMessages)
{
    Message empty;
    EXPECT_EQ(empty.type(), MessageType::Empty);
    EXPECT_EQ(empty.message_text(), "");
    EXPECT_TRUE(empty.document_root().is_null());

    Message m(MessageType::PossibleActions);
    EXPECT_EQ(m.message_text(), declaration + "<Message type=\"PossibleActions\"/>\n");

    // Making an error message replaces the whole document; nothing of PossibleActions remains.
    SV::make_error_message(m, "unknown message");
    EXPECT_EQ(m.message_text(), declaration + "<Message type=\"Error\" what=\"unknown message\"/>\n");
    // An empty text leaves the attribute out instead of writing it empty.
    SV::make_error_message(m, "");
    EXPECT_EQ(m.message_text(), declaration + "<Message type=\"Error\"/>\n");
    m.message_clear();
    EXPECT_EQ(m.type(), MessageType::Empty);
    EXPECT_EQ(m.message_text(), "");
}

TEST(InterchangeMessage, ParsingReadsOnlyTheTypeOfTheRoot)
{
    Message m;
    m.message_parse("<Message type=\"Overlay\"/>");
    EXPECT_EQ(m.type(), MessageType::Overlay);
    m.message_parse("<Anything type=\"Project\"><Child/></Anything>");
    EXPECT_EQ(m.type(), MessageType::Project);
    // A reply built on a parsed request keeps nothing of the request.
    m.message_create(MessageType::Underlay);
    EXPECT_EQ(m.message_text(), declaration + "<Message type=\"Underlay\"/>\n");

    // A missing type and an unknown word give different errors. A number is refused as well, since
    // the type is read as a word.
    EXPECT_EQ(parse_failure("<Message/>"), "attribute not found");
    EXPECT_EQ(parse_failure("<Message type=\"overlay\"/>"), "attribute parse error");
    EXPECT_EQ(parse_failure("<Message type=\"7\"/>"), "attribute parse error");
    // Malformed XML only has to fail; the wording of that error is not fixed here.
    EXPECT_NE(parse_failure("<Message type=\"Overlay\""), "parsed");
}

TEST(InterchangeMessage, BadMessageCarriesTheOtherSidesText)
{
    Message m;
    m.message_parse("<Message type=\"Error\" what=\"there is no active layer\"/>");
    EXPECT_EQ(bad_message_text(m), "there is no active layer");
    m.message_parse("<Message type=\"Error\"/>");
    EXPECT_EQ(bad_message_text(m), "");
    // The what attribute counts only in a message of type Error; other types give the fixed text.
    m.message_parse("<Message type=\"Underlay\" what=\"ignored\"/>");
    EXPECT_EQ(bad_message_text(m), "BadMessage");
    Message empty;
    EXPECT_EQ(bad_message_text(empty), "BadMessage");
}
