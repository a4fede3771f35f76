#include "sv/model/property.h"

#include <limits>

void ThrowInvalidPropertyValue()
{
    throw std::runtime_error(invalid_property_value);
}

void Property::DestroyControl(PropertyControl* control)
{
    delete control;
}

void SetControlState(PropertyControl* control, ControlState state)
{
    if (control)
        control->SetState(state);
}

// --- controls ------------------------------------------------------------------------------------

void TextPropertyControl::BeginEdit()
{
    edit_text_.clear();
    GetValueText(edit_text_);
    editing_ = true;
}

void TextPropertyControl::Commit()
{
    if (!editing_)
        return;
    // The box closes before the text is judged, so a rejected text leaves
    // no box open behind the error report.
    editing_ = false;
    const std::string text = edit_text_;
    edit_text_.clear();
    SetValueText(text);
}

void TextPropertyControl::Cancel()
{
    editing_ = false;
    edit_text_.clear();
}

std::string DropDownPropertyControl::ItemLabel(const std::string& text)
{
    std::string label;
    for (std::size_t i = 0; i < text.size(); ++i) {
        label += text[i];
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
            ++i;
    }
    return label;
}

void CheckPropertyControl::Commit()
{
    bool value = false;
    ApplyBool(GetCommonBool(value) ? !value : true);
}

// --- text forms ----------------------------------------------------------------------------------

namespace {

template <class T>
std::string format(T value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The whole text must be one value of type R: leading blanks and a sign are
// taken, anything after the number (blanks too) is refused, as is a number
// that does not fit R.
template <class R>
R parse(const std::string& text)
{
    std::istringstream in(text);
    R value{};
    in >> value;
    if (in.fail() || !in.eof())
        ThrowInvalidPropertyValue();
    return value;
}

} // namespace

std::string FormatPropertyValue(int value)
{
    return format(value);
}

std::string FormatPropertyValue(unsigned value)
{
    return format(value);
}

std::string FormatPropertyValue(double value)
{
    return format(value);
}

int ParseIntProperty(const std::string& text)
{
    return parse<int>(text);
}

unsigned ParseUnsignedProperty(const std::string& text)
{
    const int value = parse<int>(text);
    if (value < 0)
        ThrowInvalidPropertyValue();
    return static_cast<unsigned>(value);
}

float ParseFloatProperty(const std::string& text)
{
    return parse<float>(text);
}

double ParseDoubleProperty(const std::string& text)
{
    return parse<double>(text);
}

int ShiftFrame(int value, long long by)
{
    const long long shifted = static_cast<long long>(value) + by;
    if (shifted < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (shifted > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(shifted);
}
