#include "connect/enums.h"

#include <istream>
#include <ostream>
#include <string>

namespace {

constexpr const char* export_model_words[ExportModel_count] = {
    "Auto", "Translation", "Rigid", "RigidScale", "Affine1", "Affine2", "Affine3", "CornerPin"};
constexpr const char* task_type_words[TaskType_count] = {"Tracking", "Compensation"};
constexpr const char* alpha_words[AlphaInterpretation_count] = {
    "Straight", "Premul", "InvStraight", "InvPremul"};
constexpr const char* alignment_words[Alignment_count] = {
    "No", "TopLeftCorner", "TopRightCorner", "BottomLeftCorner", "BottomRightCorner"};

template <class E, int N>
const char* word_of(const char* const (&words)[N], E value)
{
    const int i = static_cast<int>(value);
    return i >= 0 && i < N ? words[i] : nullptr;
}

template <class E, int N>
std::ostream& put_word(std::ostream& out, const char* const (&words)[N], E value)
{
    if (const char* word = word_of(words, value))
        out << word;
    else
        out.setstate(std::ios_base::failbit);
    return out;
}

template <class E, int N>
std::istream& get_word(std::istream& in, const char* const (&words)[N], E& value)
{
    std::string word;
    in >> word;
    for (int i = 0; i < N; ++i) {
        if (word == words[i]) {
            value = static_cast<E>(i);
            return in;
        }
    }
    // Also covers an empty input, where the extraction has already failed;
    // setstate adds the bad state itself when the stream has no buffer and
    // raises the failure exception when the mask asks for it.
    in.setstate(std::ios_base::failbit);
    return in;
}

} // namespace

const char* xml_word(ExportModel value) { return word_of(export_model_words, value); }
const char* xml_word(TaskType value) { return word_of(task_type_words, value); }
const char* xml_word(AlphaInterpretation value) { return word_of(alpha_words, value); }
const char* xml_word(Alignment value) { return word_of(alignment_words, value); }

std::ostream& operator<<(std::ostream& out, ExportModel value) { return put_word(out, export_model_words, value); }
std::ostream& operator<<(std::ostream& out, TaskType value) { return put_word(out, task_type_words, value); }
std::ostream& operator<<(std::ostream& out, AlphaInterpretation value) { return put_word(out, alpha_words, value); }
std::ostream& operator<<(std::ostream& out, Alignment value) { return put_word(out, alignment_words, value); }

std::istream& operator>>(std::istream& in, ExportModel& value) { return get_word(in, export_model_words, value); }
std::istream& operator>>(std::istream& in, TaskType& value) { return get_word(in, task_type_words, value); }
std::istream& operator>>(std::istream& in, AlphaInterpretation& value) { return get_word(in, alpha_words, value); }
std::istream& operator>>(std::istream& in, Alignment& value) { return get_word(in, alignment_words, value); }
