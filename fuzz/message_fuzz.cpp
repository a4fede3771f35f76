// Pipe messages: the text is read as the listener and the client read it,
// and the record its type carries is taken from it.
#include "connect/descriptions.h"
#include "connect/message.h"
#include "connect/transformations.h"
#include "connect/transformations_xml.h"
#include "fuzz/fuzz_support.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        SV::Message message;
        message.message_parse(fuzz::text_of(data, size));
        XmlArchive ar(message.document_root(), true);
        switch (message.type()) {
        case SV::MessageType::Underlay:
        case SV::MessageType::Overlay: {
            SV::Sequence sequence;
            SV::sequence_xml(ar, sequence);
            break;
        }
        case SV::MessageType::Project: {
            SV::Project project;
            SV::project_xml(ar, project);
            break;
        }
        case SV::MessageType::Transformations: {
            Transformations record;
            transformations_xml(ar, record);
            break;
        }
        case SV::MessageType::PossibleActions: {
            SV::PossibleActions actions;
            SV::possible_actions_xml(ar, actions);
            break;
        }
        default:
            message.throw_bad_message();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
