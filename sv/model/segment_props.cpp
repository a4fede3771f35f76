#include "sv/model/segment_props.h"

#include <sstream>

#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "sv/model/segment_interface.h"

using segm::TrackingParams;

namespace {

bool russian()
{
    return segm::GetHintLanguage() == 1;
}

SVSegmentInterface* segment_of(EditableObject* object)
{
    return dynamic_cast<SVSegmentInterface*>(object);
}

const SVSegmentInterface* first_segment(const ObjectList& objects)
{
    return objects.empty() ? nullptr : segment_of(objects.front());
}

} // namespace

// --- the parameter rows --------------------------------------------------------------------------

template <class T>
bool SVSegmentParamsProperty<T>::Accepts(EditableObject* object) const
{
    return segment_of(object) != nullptr;
}

template <class T>
T SVSegmentParamsProperty<T>::GetValue(EditableObject* object) const
{
    return GetField(segment_of(object)->GetParams());
}

template <class T>
void SVSegmentParamsProperty<T>::SetValue(EditableObject* object, T value)
{
    SVSegmentInterface* segment = segment_of(object);
    TrackingParams params = segment->GetParams();
    SetField(params, value);
    // The editor is asked to look again before the record goes on, as the
    // field's store always did.
    if (SVComp* comp = segment->GetOwner()->GetComposition()) {
        if (ChangesRows())
            comp->RefreshProperties();
        comp->RefreshPropertyStates();
    }
    segment->SetParams(params);
}

template <class T>
std::string SVSegmentParamsProperty<T>::GetHint(const ObjectList& objects) const
{
    const SVSegmentInterface* segment = first_segment(objects);
    return segment ? BuildHint(segment->GetParams()) : std::string();
}

template <class T>
void SVSegmentParamsProperty<T>::UpdateControlState(const ObjectList& objects, PropertyControl* control) const
{
    if (const SVSegmentInterface* segment = first_segment(objects))
        SetControlState(control, StateFor(*segment));
}

template <class T>
ControlState SVSegmentParamsProperty<T>::StateFor(const SVSegmentInterface& segment) const
{
    return segment.IsQueued() ? StateReadOnly : StateEditable;
}

template <class T>
ControlState SVSegmentNotFastestParamsProperty<T>::StateFor(const SVSegmentInterface& segment) const
{
    if (segment.GetParams().MotionEstimation == segm::Fastest)
        return StateDisabled;
    return SVSegmentParamsProperty<T>::StateFor(segment);
}

template <class T>
ControlState SVSegmentNotFastParamsProperty<T>::StateFor(const SVSegmentInterface& segment) const
{
    const segm::MotionEstimation method = segment.GetParams().MotionEstimation;
    if (method == segm::Fastest || method == segm::Fast)
        return StateDisabled;
    return SVSegmentParamsProperty<T>::StateFor(segment);
}

template class SVSegmentParamsProperty<unsigned>;
template class SVSegmentParamsProperty<bool>;
template class SVSegmentParamsProperty<segm::TransformClass>;
template class SVSegmentParamsProperty<segm::MotionEstimation>;
template class SVSegmentNotFastestParamsProperty<unsigned>;
template class SVSegmentNotFastParamsProperty<unsigned>;

// --- value tables --------------------------------------------------------------------------------

namespace {

const EnumEntry<segm::MotionEstimation> motion_estimation_entries[] = {
    {"Fastest", segm::Fastest},
    {"Fast", segm::Fast},
    {"Normal", segm::Normal},
    {"Intensive", segm::Intensive},
};

// Listed by how much motion they allow; the drop-down finds the entry by
// value, not by position.
const EnumEntry<segm::TransformClass> transform_class_entries[] = {
    {"Translation", segm::Translation},
    {"Rigid", segm::Rigid},
    {"Rigid && Scale", segm::RigidScale},
    {"Affine", segm::Affine},
};

} // namespace

const EnumEntry<segm::MotionEstimation>* EnumTable<segm::MotionEstimation>::Entries()
{
    return motion_estimation_entries;
}
int EnumTable<segm::MotionEstimation>::Count()
{
    return 4;
}
std::string EnumTable<segm::MotionEstimation>::OtherText()
{
    return {};
}
const EnumEntry<segm::TransformClass>* EnumTable<segm::TransformClass>::Entries()
{
    return transform_class_entries;
}
int EnumTable<segm::TransformClass>::Count()
{
    return 4;
}
std::string EnumTable<segm::TransformClass>::OtherText()
{
    return {};
}

// --- the rows ------------------------------------------------------------------------------------

namespace {

class TimeSpanProperty : public SimpleProperty<SVSegmentInterface, My::Span> {
public:
    TimeSpanProperty()
        : SimpleProperty(&SVSegmentInterface::GetShownTimeSpan, &SVSegmentInterface::SetShownTimeSpan) {}
    std::string GetHint(const ObjectList&) const override
    {
        return russian() ? "Временной диапазон сегмента в композиции" : "Time range of the segment in composition";
    }
};

class MaskGenerationPitchProperty : public SVSegmentParamsProperty<unsigned> {
public:
    unsigned GetField(const TrackingParams& p) const override { return p.MaskGenerationPitch; }
    void SetField(TrackingParams& p, unsigned v) const override { p.MaskGenerationPitch = v; }
    std::string BuildHint(const TrackingParams& params) const override
    {
        const unsigned p = params.MaskGenerationPitch;
        std::ostringstream out;
        if (!russian()) {
            out << "Reference frame is used as source frame for motion estimation between it and new frame. "
                   "The key frame of segment is the first reference frame always. A pitch of "
                << p << " means that new reference frames are generated every " << p
                << " frames and motion is estimated between frame 0 and frames 1 ";
            if (p > 1)
                out << "to " << p;
            out << ", and so on. This value may need to be decreased for motion with big rotation,  however "
                   "bigger value here results in faster processing";
        } else {
            out << "Кадр отсчета используется для оценки движения между ним и новым кадром. Ключевой кадр "
                   "сегмента всегда является кадром отсчета. "
                << "Шаг " << p;
            if (p > 1)
                out << " означает, что новые кадры отсчета будут порождаться каждые " << p
                    << " кадров, и движение будет рассчитываться между кадром 0 и кадрами с 1 по " << p
                    << ", и т.д. ";
            else
                out << " означает, что каждый кадр будет кадром отсчета.";
            out << "Это значение, вероятно, необходимо снизить для движения с сильным вращением,  тем не менее, "
                   "большее значение повышает скорость расчета.";
        }
        return out.str();
    }
};

class OriginalMaskInAllFramesProperty : public SVSegmentParamsProperty<bool> {
public:
    bool GetField(const TrackingParams& p) const override { return p.OriginalMaskInAllFrames; }
    void SetField(TrackingParams& p, bool v) const override { p.OriginalMaskInAllFrames = v; }
    std::string BuildHint(const TrackingParams& p) const override
    {
        if (p.OriginalMaskInAllFrames)
            return russian() ? "Одна и та же маска используется для вычисления движения на всех кадрах. В "
                               "большинстве случаев рекомендуется также уменьшить 'Reference frame pitch'"
                             : "The same mask is used to compute motion in all frames. It is recommended to lower "
                               "'Reference frame pitch' in most situations as well";
        return russian() ? "Маска для расчета движения сама движется с рассчитанным движением от кадра к кадру"
                         : "The mask to compute motion moves itself with computed motion from frame to frame";
    }
};

class MotionModelProperty : public SVSegmentParamsProperty<segm::TransformClass> {
public:
    segm::TransformClass GetField(const TrackingParams& p) const override { return p.MotionModel; }
    void SetField(TrackingParams& p, segm::TransformClass v) const override { p.MotionModel = v; }
    std::string BuildHint(const TrackingParams& p) const override
    {
        const bool ru = russian();
        std::string text = ru ? "Выберите модель движения, которая наиболее соответствует реальному движению в "
                                "сцене. "
                              : "Selects a motion model that fits best the actual motion in video. ";
        switch (p.MotionModel) {
        case segm::Affine:
            text += ru ? "Аффинная модель является наиболее общей из всех" : "Affine model is the most general of all";
            break;
        case segm::Rigid:
            text += ru ? "Модель Rigid есть сдвиг + вращение, т.е. допускает смещение и вращение, но не "
                         "масштабирование маски. Может быть достаточна в случаях, когда объект вращается, либо "
                         "камера поворачивается (без зумаили наезда на объект)"
                       : "The Rigid model is Shift+Rotate, that is it permits both translation and rotation but "
                         "not scaling of tracked mask. It might suffice when the object rotates or the camera "
                         "pans (no zoomand the camera does not close up on the object)";
            break;
        case segm::RigidScale:
            text += ru ? "Выбранная модель есть сдвиг + вращение + масштаб, используйте ее для незначительного зума"
                       : "The selected model is Shift+Rotate+Scale, use it to handle limited zoom";
            break;
        default:
            text += ru ? "Модель Translation допускает только чистый сдвиг отслеживаемой маски"
                       : "The Translation model permits only pure shifts of tracked mask";
            break;
        }
        return text;
    }
};

class MotionEstimationProperty : public SVSegmentParamsProperty<segm::MotionEstimation> {
public:
    segm::MotionEstimation GetField(const TrackingParams& p) const override { return p.MotionEstimation; }
    void SetField(TrackingParams& p, segm::MotionEstimation v) const override { p.MotionEstimation = v; }
    std::string BuildHint(const TrackingParams& p) const override
    {
        const bool ru = russian();
        switch (p.MotionEstimation) {
        case segm::Fast:
            return ru ? "Метод Fast позволяет отслеживать быстро движущиеся БЕЗ ускорения предметы. Если метод не "
                        "работает, могут помочь более навороченные методы"
                      : "The method 'Fast' allows tracking rapidly moving WITHOUT acceleration objects. When the "
                        "method fails to work, more computation intensive ones might do the job";
        case segm::Normal:
            return ru ? "Метод Normal рекомендуется в большинстве случаев. Тем не менее, если время расчета "
                        "критично, можете попробовать метод Fast. Метод Intensive, конечно, самый тормозной, но "
                        "иногда может помочь."
                      : "Normal method is recommended in most cases. However when the processing time is critical "
                        "you may try the Fast method. Intensive estimation method is surely slowly than others, "
                        "but might help sometimes";
        case segm::Intensive:
            return ru ? "Метод Intensive, конечно, самый тормозной, но иногда может помочь"
                      : "Intensive estimation method is surely slowly than others, but might help sometimes";
        default:
            return ru ? "Наиболее быстрый и не требующий дополнительных параметров метод. Применим только если "
                        "движение от кадра к кадру мало"
                      : "This is the fastest method that does not require additional parameters. It is applicable "
                        "only if the motion from frame to frame is small";
        }
    }

protected:
    bool ChangesRows() const override { return true; }
};

class InitialSearchRadiusProperty : public SVSegmentNotFastestParamsProperty<unsigned> {
public:
    unsigned GetField(const TrackingParams& p) const override { return p.InitialSearchRadius; }
    void SetField(TrackingParams& p, unsigned v) const override { p.InitialSearchRadius = v; }
    std::string BuildHint(const TrackingParams& p) const override
    {
        std::ostringstream out;
        if (!russian())
            out << "Upper bound on interframe displacements of tracked pixels. Used only when dealing with the key "
                   "frame, when previous velocity estimates are not yet available. If the radius is too small, "
                   "correct matches can hardly be found, and the results will be poor.\nCurrent value allows up to "
                << p.InitialSearchRadius
                << " pixels displacement in any place of the tracked area between key frame and its neighbours";
        else
            out << "Верхняя граница для межкадрового смещения отслеживаемых пикселей. Используется только для "
                   "ключевого кадра, когда отсутствуют оценки скорости. Если радиус слишком мал, то правильное "
                   "соответствие вряд ли будет найдено, и результат будет плохой.\nТекущее значение допускает "
                   "смещения в "
                << p.InitialSearchRadius << " пикселей в отслеживаемой области между ключевым кадром и соседними с ним";
        return out.str();
    }
};

class MaxAccelerationProperty : public SVSegmentNotFastParamsProperty<unsigned> {
public:
    unsigned GetField(const TrackingParams& p) const override { return p.MaxAcceleration; }
    void SetField(TrackingParams& p, unsigned v) const override { p.MaxAcceleration = v; }
    std::string BuildHint(const TrackingParams& p) const override
    {
        std::ostringstream out;
        if (!russian())
            out << "Maximum motion change difference between successive frames (in pixels). A lower but valid "
                   "upper bound on pixel acceleration will result in faster computation. Note that rotation always "
                   "proceeds with acceleration. Current value allows up to "
                << p.MaxAcceleration << " pixels displacement between predicted and actual motion";
        else
            out << "Максимальное приращение в скорости между последовательными кадрами (в пикселях). Меньшее, но "
                   "разумное ограничение на ускорение пикселей ускоряет вычисления. Учтите, что вращение всегда "
                   "происходит с ускорением. Текущее значение допускает разницу в "
                << p.MaxAcceleration << " пикселей между предсказанным и фактическим движением";
        return out.str();
    }
};

class ImageBlockSizeProperty : public SVSegmentNotFastestParamsProperty<unsigned> {
public:
    unsigned GetField(const TrackingParams& p) const override { return p.ImageBlockSize; }
    void SetField(TrackingParams& p, unsigned v) const override { p.ImageBlockSize = v; }
    std::string BuildHint(const TrackingParams& p) const override
    {
        const unsigned b = p.ImageBlockSize;
        // The block's pixel count, a 32-bit product, written as a floating
        // value (so 1000 gives 1e+06).
        const double q = static_cast<double>(static_cast<std::uint32_t>(b * b));
        std::ostringstream out;
        if (!russian())
            out << "Size of square image blocks used for motion tracking. Use smaller size for masks with curved or "
                   "narrow parts. Larger blocks work faster but may not yield accurate results. The value of "
                << b << " leads to " << q << " pixels in most (square) blocks";
        else
            out << "Размер квадратных блоков на изображении, используемых для отслеживания движения. Используйте "
                   "меньшее значение для масок с искривленными либо утонченными деталями. Блоки большего размера "
                   "обрабатываются быстрее, но могут не обеспечить требуемую точность. Значение "
                << b << " дает по " << q << " пикселей в большинстве блоков";
        return out.str();
    }
};

// The descriptors, shared by every segment.
TimeSpanProperty time_span_property;
MaskGenerationPitchProperty mask_generation_pitch_property;
OriginalMaskInAllFramesProperty original_mask_property;
MotionModelProperty motion_model_property;
MotionEstimationProperty motion_estimation_property;
InitialSearchRadiusProperty initial_search_radius_property;
MaxAccelerationProperty max_acceleration_property;
ImageBlockSizeProperty image_block_size_property;
PropertyGroup<Property> parameters_group(true);

} // namespace

void BuildSegmentProperties(PropertyMap& map)
{
    motion_estimation_property.AddChild("Matching radius", &initial_search_radius_property);
    motion_estimation_property.AddChild("Max motion change", &max_acceleration_property);
    motion_estimation_property.AddChild("Tracker size", &image_block_size_property);
    parameters_group.AddChild("Estimation method", &motion_estimation_property);
    parameters_group.AddChild("Motion model", &motion_model_property);
    parameters_group.AddChild("Original mask in all frames", &original_mask_property);
    parameters_group.AddChild("Reference frame pitch", &mask_generation_pitch_property);
    map["Parameters"] = &parameters_group;
    map["Time range"] = &time_span_property;
}
