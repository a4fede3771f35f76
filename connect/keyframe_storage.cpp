#include "connect/keyframe_storage.h"

#include <cstring>

namespace {

struct Section {
    int number;
    const char* head;
    int values_per_row;
};

const Section layer_sections[] = {
    {1, "\nPosition\n\tFrame\tX pixels\tY pixels\tZ pixels\n", 3},
    {2, "\nScale\n\tFrame\tX percent\tY percent\tZ percent\n", 3},
    {3, "\nRotation\n\tFrame\tdegrees\n", 1},
};

const Section transform_sections[] = {
    {2, "\nPosition\tTransform\tEffect Parameter #2\n\tFrame\tX pixels\tY pixels\n", 2},
    {3, "\nUniform Scale\tTransform\tEffect Parameter #3\n\tFrame\n", 1},
    {4, "\nScale Height\tTransform\tEffect Parameter #4\n\tFrame\n", 1},
    {5, "\nScale Width\tTransform\tEffect Parameter #5\n\tFrame\n", 1},
    {6, "\nSkew\tTransform\tEffect Parameter #6\n\tFrame\n", 1},
    {7, "\nSkew Axis\tTransform\tEffect Parameter #7\n\tFrame\tdegrees\n", 1},
    {8, "\nRotation\tTransform\tEffect Parameter #8\n\tFrame\tdegrees\n", 1},
};

const Section corner_pin_sections[] = {
    {1, "\nUpper Left\tCorner Pin\tEffect Parameter #1\n\tFrame\tX pixels\tY pixels\n", 2},
    {2, "\nUpper Right\tCorner Pin\tEffect Parameter #2\n\tFrame\tX pixels\tY pixels\n", 2},
    {3, "\nLower Left\tCorner Pin\tEffect Parameter #3\n\tFrame\tX pixels\tY pixels\n", 2},
    {4, "\nLower Right\tCorner Pin\tEffect Parameter #4\n\tFrame\tX pixels\tY pixels\n", 2},
};

template <std::size_t N>
const Section* find_section(const Section (&table)[N], int number)
{
    for (const Section& s : table)
        if (s.number == number)
            return &s;
    return nullptr;
}

// Zero columns that fill a row up to the section's column count.
const char* row_end(int values_per_row, int written)
{
    switch (values_per_row - written) {
    case 0: return "\n";
    case 1: return "\t0\n";
    case 2: return "\t0\t0\n";
    default: return "";
    }
}

} // namespace

AE5KeyframeData::AE5KeyframeData(std::ostream& output, int first, int frame_count, double units_per_second,
                                 int width, int height, float pixel_aspect_ratio)
    : output_(output)
{
    first_frame = first;
    end_frame = first + frame_count;
    source_width = width;
    source_height = height;
    const double aspect = pixel_aspect_ratio;
    output_ << "Adobe After Effects 5.0 Keyframe Data\n\n\tUnits Per Second\t" << units_per_second
            << "\n\tSource Width\t" << width << "\n\tSource Height\t" << height
            << "\n\tSource Pixel Aspect Ratio\t" << aspect << "\n\tComp Pixel Aspect Ratio\t" << aspect << "\n";
}

AE5KeyframeData::~AE5KeyframeData()
{
    // A destructor cannot throw; a stream set to throw keeps its bad state,
    // which the caller can still test after the storage is gone.
    try {
        output_ << "\n\nEnd of Keyframe Data\n";
    } catch (...) {
    }
}

void AE5KeyframeData::BeginLayerProperty(int stream)
{
    effect_name_.clear();
    if (const Section* s = find_section(layer_sections, stream)) {
        output_ << s->head;
        values_per_row_ = s->values_per_row;
    }
}

void AE5KeyframeData::SetEffectName(const char* name)
{
    effect_name_ = name ? name : "";
}

void AE5KeyframeData::BeginEffectProperty(int parameter)
{
    const Section* s = nullptr;
    if (effect_name_ == "Transform")
        s = find_section(transform_sections, parameter);
    else if (effect_name_ == "Corner Pin")
        s = find_section(corner_pin_sections, parameter);
    if (s) {
        output_ << s->head;
        values_per_row_ = s->values_per_row;
    }
}

void AE5KeyframeData::WriteRow2(int frame, double first, double second)
{
    output_ << '\t' << frame << '\t' << first << '\t' << second << row_end(values_per_row_, 2);
}

void AE5KeyframeData::WriteRow1(int frame, double value)
{
    output_ << '\t' << frame << '\t' << value << row_end(values_per_row_, 1);
}
