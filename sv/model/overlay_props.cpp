/*
 * Describes the overlay to the property editor. Static descriptors pair getters and setters of
 * SVOverlayInterface with hints, the enumeration tables supply the drop-down entries, and
 * BuildOverlayProperties enters the descriptors in the caption map. They hold no overlay values:
 * the object to read or write is passed in with each call. The map stores bare pointers to them,
 * so they must live as long as it does.
 */
#include "sv/model/overlay_props.h"

#include "sv/model/overlay_interface.h"

namespace {

// Asked anew for every hint, so no language choice is stored in the rows.
bool russian()
{
    return segm::GetHintLanguage() == 1;
}

// The position in this table is the drop-down index, so the order here is the order of the list.
const EnumEntry<Alignment> alignment_entries[] = {
    {"None", AL_No},
    {"Top-Left", AL_TopLeftCorner},
    {"Top-Right", AL_TopRightCorner},
    {"Bottom-Left", AL_BottomLeftCorner},
    {"Bottom-Right", AL_BottomRightCorner},
};

const EnumEntry<AlphaInterpretation> alpha_entries[] = {
    {"Straight", AI_Straight},
    {"Premultiplied", AI_Premul},
    {"Inverted Straight", AI_InvStraight},
    {"Inverted Premultiplied", AI_InvPremul},
};

// Giving Still a table makes it an enumerated type, so its row gets a drop-down with words where a
// plain bool would get a check box. A still image yields Still(true), which is index 1.
const EnumEntry<Still> still_entries[] = {
    {"Live", Still(false)},
    {"Still", Still(true)},
};

} // namespace

const EnumEntry<Alignment>* EnumTable<Alignment>::Entries()
{
    return alignment_entries;
}
int EnumTable<Alignment>::Count()
{
    // Must equal the number of entries in alignment_entries: a smaller count hides the last ones,
    // a larger one lets GetEntry point past the array.
    return 5;
}
std::string EnumTable<Alignment>::OtherText()
{
    return {};
}
const EnumEntry<AlphaInterpretation>* EnumTable<AlphaInterpretation>::Entries()
{
    return alpha_entries;
}
int EnumTable<AlphaInterpretation>::Count()
{
    return 4;
}
std::string EnumTable<AlphaInterpretation>::OtherText()
{
    return {};
}
const EnumEntry<Still>* EnumTable<Still>::Entries()
{
    return still_entries;
}
int EnumTable<Still>::Count()
{
    return 2;
}
std::string EnumTable<Still>::OtherText()
{
    return {};
}

namespace {

using I = SVOverlayInterface;
using Affine = types::basic_affine<double>;

// A row whose hint is one fixed text in each language.
template <class P>
class Hinted : public P {
public:
    // Only the pointers are kept, so both texts must outlive the row, as string literals do. The
    // remaining arguments go to the constructor of P.
    template <class... Args>
    Hinted(const char* english, const char* russian_text, Args&&... args)
        : P(std::forward<Args>(args)...), english_(english), russian_(russian_text) {}
    // Replaces the stored hint of P, so a text given to SetHint is not shown for such a row.
    std::string GetHint(const ObjectList&) const override { return russian() ? russian_ : english_; }

private:
    const char* english_;
    const char* russian_;
};

using AlignmentProperty = Hinted<SimpleProperty<I, Alignment>>;
using InitialTransformProperty = SimplePropertyRef<I, Affine>;
using AlphaProperty = Hinted<SimpleProperty<I, AlphaInterpretation>>;
using MatchProperty = Hinted<SimpleProperty<I, int>>;
using SourceOffsetProperty = Hinted<SimpleProperty<I, int>>;
using TrimmingProperty = Hinted<SimpleProperty<I, My::Span>>;
using StillnessProperty = Hinted<SimpleReadOnlyProperty<I, Still>>;

AlignmentProperty alignment_property("Alignment of the overlay relative to the underlay at the match frame",
                                     "Выравнивание наклейки относительно подложки на кадре совмещения",
                                     &I::GetAlignment, &I::SetAlignment);
InitialTransformProperty initial_transform_property(&I::GetTransform, &I::SetTransform);
// The row itself shows the alignment drop-down, and the transform contributes its six number rows
// as children. Editing the child x reads the whole transform, replaces x and passes all of it to
// SetTransform, so it is one change.
ComplexProperty<AlignmentProperty, InitialTransformProperty> alignment_row(&alignment_property,
                                                                           &initial_transform_property);
AlphaProperty alpha_property("Determines how overlay alpha channel values are interpreted",
                             "Определяет способ интерпретации значений alpha-канала наклейки",
                             &I::GetAlphaInterpretation, &I::SetAlphaInterpretation);
MatchProperty match_property("Frame in which the transformation is fixed",
                             "Кадр совмещения (с фиксированным преобразованием)", &I::GetShownMatchFrame,
                             &I::SetShownMatchFrame);
SourceOffsetProperty source_offset_property("Offset of the overlay footage from the beginning of the composition",
                                            "Смещение материала наклейки от начала композиции",
                                            &I::GetShownSourceOffset, &I::SetShownSourceOffset);
// Has no control of its own; its children From and To each rewrite the whole span.
TrimmingProperty trimming_property("Range of the overlay footage frames that are visible in the composition",
                                   "Диапазон кадров наклейки, видимых в композиции", &I::GetTrimmingSpan,
                                   &I::SetTrimmingSpan);
// Takes no setter: SetValue does nothing for this row, and its control is put in the read-only
// state.
StillnessProperty stillness_property(
    "Still overlay does not change in time, while live overlay is essentially a video stream",
    "Неподвижная наклейка не изменяется во времени, в то время как живая наклейка представляет собой "
    "видео-последовательность",
    &I::GetStillness);

} // namespace

void BuildOverlayProperties(PropertyMap& map)
{
    // The number rows were created by the transform's constructor without hints, so they get one
    // here. GetChildren cannot be null for a composite property.
    for (auto& [caption, element] : *initial_transform_property.GetChildren())
        element->SetHint("Affine parameter of initial overlay transformation");
    // The map sorts by caption, so the order of these assignments does not affect the order of the
    // rows.
    map["Alignment"] = &alignment_row;
    map["Alpha interpretation"] = &alpha_property;
    map["Match frame"] = &match_property;
    map["Source offset"] = &source_offset_property;
    map["Trimming"] = &trimming_property;
    map["Type"] = &stillness_property;
}
