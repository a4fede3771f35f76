#pragma once
// The enumerations that travel between the application, its project files and
// the After Effects plug-in. In every XML document they are stored as fixed,
// case-sensitive words, never as numbers; the stream operators below convert
// between values and words, so generic code that formats or parses a value
// (the typed attribute accessors) finds them beside the type.

#include <iosfwd>

// How the motion is exported to After Effects.
enum ExportModel {
    EM_Auto = 0,        // "Auto"
    EM_Translation = 1, // "Translation"
    EM_Rigid = 2,       // "Rigid"
    EM_RigidScale = 3,  // "RigidScale"
    EM_Affine1 = 4,     // "Affine1": vertical skew
    EM_Affine2 = 5,     // "Affine2": uniform scale
    EM_Affine3 = 6,     // "Affine3": mixed transform
    EM_CornerPin = 7,   // "CornerPin"
};
inline constexpr int ExportModel_count = 8;

enum TaskType {
    TT_Tracking = 0,     // "Tracking"
    TT_Compensation = 1, // "Compensation"
};
inline constexpr int TaskType_count = 2;

// How the overlay's alpha channel is read.
enum AlphaInterpretation {
    AI_Straight = 0,    // "Straight"
    AI_Premul = 1,      // "Premul"
    AI_InvStraight = 2, // "InvStraight"
    AI_InvPremul = 3,   // "InvPremul"
};
inline constexpr int AlphaInterpretation_count = 4;

// Which corner of the overlay is placed on the same corner of the underlay.
enum Alignment {
    AL_No = 0,                // "No"
    AL_TopLeftCorner = 1,     // "TopLeftCorner"
    AL_TopRightCorner = 2,    // "TopRightCorner"
    AL_BottomLeftCorner = 3,  // "BottomLeftCorner"
    AL_BottomRightCorner = 4, // "BottomRightCorner"
};
inline constexpr int Alignment_count = 5;

// The stored word of a value; null for a value outside the table.
const char* xml_word(ExportModel value);
const char* xml_word(TaskType value);
const char* xml_word(AlphaInterpretation value);
const char* xml_word(Alignment value);

// Writing inserts the value's word. A value outside the table (never held by
// correct code) sets the stream's fail state rather than writing garbage.
std::ostream& operator<<(std::ostream& out, ExportModel value);
std::ostream& operator<<(std::ostream& out, TaskType value);
std::ostream& operator<<(std::ostream& out, AlphaInterpretation value);
std::ostream& operator<<(std::ostream& out, Alignment value);

// Reading extracts one white-space delimited word and stores the value whose
// word it is, byte for byte. An unknown or empty word leaves the variable
// unchanged and sets the stream's fail state. What follows the word is not
// read.
std::istream& operator>>(std::istream& in, ExportModel& value);
std::istream& operator>>(std::istream& in, TaskType& value);
std::istream& operator>>(std::istream& in, AlphaInterpretation& value);
std::istream& operator>>(std::istream& in, Alignment& value);
