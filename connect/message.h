#pragma once
// The one message that travels each way in a conversation between the
// program and the After Effects plug-in: a small XML document whose root
// "Message" names the type in "type" and carries the type's data in further
// attributes and children. The empty message has no document; it travels as
// zero content bytes.

#include <exception>
#include <iosfwd>
#include <memory>
#include <string>

#include "xml/archive.h"
#include "xml/node.h"
#include "xml/spirit/spirit.h"

namespace SV {

// Stored as its word ("Empty", "Error", ...), never as a number.
enum class MessageType {
    Empty = 0,
    Error = 1,
    Underlay = 2,
    Overlay = 3,
    Transformations = 4,
    Project = 5,
    PossibleActions = 6,
};

// The word of a type; null for a value outside the table.
const char* xml_word(MessageType type);
std::ostream& operator<<(std::ostream& out, MessageType type);
// Exact and case-sensitive; an unknown word sets the fail state and leaves
// the value unchanged.
std::istream& operator>>(std::istream& in, MessageType& type);

// A reply that is not what the request expects: the other side's error text,
// or "BadMessage".
class BadMessage : public std::exception {
public:
    explicit BadMessage(std::string text) : text(std::move(text)) {}
    const char* what() const noexcept override { return text.c_str(); }

    std::string text;
};

class Message {
public:
    // The empty message.
    Message() = default;
    explicit Message(MessageType type) { message_create(type); }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message();

    // A fresh message of that type: a lone root "Message" with its "type";
    // whatever the message held before is discarded.
    void message_create(MessageType type);
    // The XML text; the empty string for the empty message.
    std::string message_text() const;
    // Replaces the message by the one the (non-empty) text holds. Throws the
    // reader's errors for text that is not well-formed, xml::attribute_not_found
    // for a root without "type" and xml::attribute_parse_error for an unknown
    // type word; the message is then empty.
    void message_parse(const std::string& text);
    // Makes the message the empty message.
    void message_clear();
    // The root element; a null handle for the empty message.
    xml::node document_root();
    // Throws BadMessage: the Error text for an Error message, otherwise
    // "BadMessage".
    [[noreturn]] void throw_bad_message();

    MessageType type() const { return type_; }

private:
    std::unique_ptr<xml::spirit> document_;
    MessageType type_ = MessageType::Empty;
};

// The "what" attribute of an Error message: left out when the text is empty,
// an absent one reads as the empty text.
void error_xml(XmlArchive& ar, std::string& text);

// Makes the message an Error message with that text.
void make_error_message(Message& message, std::string text);

} // namespace SV
