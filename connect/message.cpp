#include "connect/message.h"

#include <istream>
#include <ostream>
#include <sstream>

namespace SV {

namespace {

const char* const type_words[] = {"Empty",           "Error",   "Underlay",       "Overlay",
                                  "Transformations", "Project", "PossibleActions"};
constexpr int type_count = sizeof type_words / sizeof type_words[0];

} // namespace

const char* xml_word(MessageType type)
{
    const int i = static_cast<int>(type);
    return i >= 0 && i < type_count ? type_words[i] : nullptr;
}

std::ostream& operator<<(std::ostream& out, MessageType type)
{
    if (const char* word = xml_word(type))
        out << word;
    else
        out.setstate(std::ios_base::failbit);
    return out;
}

std::istream& operator>>(std::istream& in, MessageType& type)
{
    std::string word;
    if (!(in >> word))
        return in;
    for (int i = 0; i < type_count; ++i) {
        if (word == type_words[i]) {
            type = static_cast<MessageType>(i);
            return in;
        }
    }
    in.setstate(std::ios_base::failbit);
    return in;
}

Message::~Message() = default;

void Message::message_create(MessageType type)
{
    if (!document_)
        document_ = std::make_unique<xml::spirit>();
    document_->create("Message");
    document_->root().write_attribute("type", type);
    type_ = type;
}

std::string Message::message_text() const
{
    if (!document_)
        return {};
    std::ostringstream out;
    document_->write(out);
    return out.str();
}

void Message::message_parse(const std::string& text)
{
    if (!document_)
        document_ = std::make_unique<xml::spirit>();
    try {
        document_->parse(text);
        type_ = document_->root().read_attribute<MessageType>("type");
    } catch (...) {
        // Neither a half-read tree nor the type of the previous message may
        // stay behind for a caller that goes on with this message.
        message_clear();
        throw;
    }
}

void Message::message_clear()
{
    document_.reset();
    type_ = MessageType::Empty;
}

xml::node Message::document_root()
{
    return document_ ? document_->root() : xml::node();
}

void Message::throw_bad_message()
{
    if (type_ == MessageType::Error) {
        std::string text;
        XmlArchive ar(document_root(), true);
        error_xml(ar, text);
        throw BadMessage(text);
    }
    throw BadMessage("BadMessage");
}

void error_xml(XmlArchive& ar, std::string& text)
{
    serialize_attribute(ar, "what", text, std::string());
}

void make_error_message(Message& message, std::string text)
{
    message.message_create(MessageType::Error);
    XmlArchive ar(message.document_root(), false);
    error_xml(ar, text);
}

} // namespace SV
