#include "sv/model/composition_props.h"

#include <cmath>
#include <sstream>

#include "sv/model/composition.h"
#include "sv/model/composition_interface.h"

// --- actions -------------------------------------------------------------------------------------

int StartFrameAction::Get() const
{
    return comp_->GetStartFrame();
}

void StartFrameAction::Set(int value)
{
    comp_->SetStartFrame(value);
}

TaskType TaskTypeAction::Get() const
{
    return comp_->GetTask();
}

void TaskTypeAction::Set(TaskType value)
{
    comp_->SetTask(value);
}

My::Span WorkAreaAction::Get() const
{
    return comp_->GetWorkArea();
}

void WorkAreaAction::Set(My::Span value)
{
    comp_->SetWorkArea(value.first, value.last);
}

unsigned FramerateAction::Get() const
{
    return comp_->GetFramerate();
}

void FramerateAction::Set(unsigned value)
{
    if (value == 0)
        return;
    comp_->StoreFramerate(value);
    comp_->RefreshProperties();
}

float ExportInaccuracyAction::Get() const
{
    return comp_->GetExportInaccuracy();
}

void ExportInaccuracyAction::Set(float value)
{
    // A value that is not a number would never compare equal to itself and
    // so could not be shown or undone sensibly.
    if (std::isnan(value))
        return;
    comp_->StoreExportInaccuracy(value < 0 ? 0.0f : value > 10 ? 10.0f : value);
    comp_->RefreshProperties();
}

PixelAspectRatio PixelAspectAction::Get() const
{
    return comp_->GetPixelAspectRatio();
}

void PixelAspectAction::Set(PixelAspectRatio value)
{
    if (!IsValidPixelAspect(value))
        return;
    comp_->StorePixelAspectRatio(value);
    comp_->RefreshProperties();
}

ExportModel ExportModelAction::Get() const
{
    return comp_->GetExportModel();
}

void ExportModelAction::Set(ExportModel value)
{
    comp_->StoreExportModel(value);
    comp_->RefreshProperties();
}

// --- value tables --------------------------------------------------------------------------------

namespace {

const EnumEntry<TaskType> task_entries[] = {
    {"Motion Tracking", TT_Tracking},
    {"Motion Compensation", TT_Compensation},
};

const EnumEntry<ExportModel> export_model_entries[] = {
    {"Auto", EM_Auto},
    {"Translation", EM_Translation},
    {"Rigid", EM_Rigid},
    {"Rigid && Scale", EM_RigidScale},
    {"Affine (Vertical Skew)", EM_Affine1},
    {"Affine (Uniform Scale)", EM_Affine2},
    {"Affine (Mixed Transform)", EM_Affine3},
    {"Affine Corner Pin", EM_CornerPin},
};

const EnumEntry<PixelAspectRatio> pixel_aspect_entries[] = {
    {"Square Pixels", PixelAspectRatio(1, 1)},
    {"D1/DV NTSC", PixelAspectRatio(648, 720)},
    {"D1/DV NTSC Widescreen", PixelAspectRatio(6, 5)},
    {"D1/DV PAL", PixelAspectRatio(768, 720)},
    {"D1/DV PAL Widescreen", PixelAspectRatio(64, 45)},
    {"Anamorphic 2:1", PixelAspectRatio(2, 1)},
    {"D4/D16 Standard", PixelAspectRatio(128, 135)},
    {"D4/D16 Anamorphic", PixelAspectRatio(256, 135)},
};

} // namespace

const EnumEntry<TaskType>* EnumTable<TaskType>::Entries()
{
    return task_entries;
}
int EnumTable<TaskType>::Count()
{
    return 2;
}
std::string EnumTable<TaskType>::OtherText()
{
    return {};
}
const EnumEntry<ExportModel>* EnumTable<ExportModel>::Entries()
{
    return export_model_entries;
}
int EnumTable<ExportModel>::Count()
{
    return 8;
}
std::string EnumTable<ExportModel>::OtherText()
{
    return {};
}
const EnumEntry<PixelAspectRatio>* EnumTable<PixelAspectRatio>::Entries()
{
    return pixel_aspect_entries;
}
int EnumTable<PixelAspectRatio>::Count()
{
    return 8;
}
std::string EnumTable<PixelAspectRatio>::OtherText()
{
    return "Custom";
}

// --- the rows ------------------------------------------------------------------------------------

namespace {

using I = SVCompInterface;

bool russian()
{
    return segm::GetHintLanguage() == 1;
}

const I* first_composition(const ObjectList& objects)
{
    return objects.empty() ? nullptr : dynamic_cast<const I*>(objects.front());
}

class StartFrameProperty : public SimpleProperty<I, int> {
public:
    // The interface's own operations, so that an object with another
    // implementation is served by it.
    StartFrameProperty() : SimpleProperty(&I::GetStartFrame, &I::SetStartFrame) {}
    std::string GetHint(const ObjectList&) const override
    {
        return russian() ? "Номер первого кадра в композиции" : "Number assigned to the first frame in composition";
    }
};

class WorkAreaProperty : public SimpleProperty<I, My::Span> {
public:
    WorkAreaProperty() : SimpleProperty(&I::GetShownWorkArea, &I::SetShownWorkArea) {}
    std::string GetHint(const ObjectList&) const override
    {
        return russian() ? "Рабочая область композиции" : "Work area of the composition";
    }
};

class TaskTypeProperty : public SimpleProperty<I, TaskType> {
public:
    TaskTypeProperty() : SimpleProperty(&I::GetTaskType, &I::SetTaskType) {}
    std::string GetHint(const ObjectList& objects) const override
    {
        const I* comp = first_composition(objects);
        const bool tracking = !comp || comp->GetTaskType() == TT_Tracking;
        if (!russian())
            return std::string("The parameter determines subsequent actions with found motion of masked area. In "
                               "current state '") +
                   (tracking ? "Motion Tracking' an overlay is given same motion in order to look accurately glued "
                               "above mobile underlay"
                             : "Motion Compensation' the underlay is affected by inverse transformations so that "
                               "masked area on any frame as exactly as possible coincides with masked area on match "
                               "frame");
        return std::string("Параметр определяет последующие действия с найденным движением маскированной области. "
                           "В текущем положении ") +
               (tracking ? "Motion Tracking заплатке придается такое же движение, чтобы она выглядела аккуратно "
                           "приклеенной поверх"
                         : "Motion Compensation подложка подвергается обратным трансформациям так, чтобы "
                           "маскированная область на любом кадре, по возможности, точно совпадала с маскированной "
                           "областью на кадре совмещения");
    }
};

class FramerateProperty : public SimpleProperty<I, unsigned> {
public:
    FramerateProperty() : SimpleProperty(&I::GetFramerate, &I::SetFramerate) {}
    // A rate of 0 frames per second is no rate.
    void SetValue(EditableObject* object, unsigned value) override
    {
        if (value == 0)
            ThrowInvalidPropertyValue();
        SimpleProperty::SetValue(object, value);
    }
    std::string GetHint(const ObjectList&) const override
    {
        return russian() ? "Внутренняя частота кадров композиции. Чтобы изменить частоту кадров при просмотре, "
                           "используйте Time Controls"
                         : "Intrinsic rate of frames in composition. To change preview rate use Time Controls "
                           "instead";
    }
};

class ExportInaccuracyProperty : public SimpleProperty<I, float> {
public:
    ExportInaccuracyProperty() : SimpleProperty(&I::GetExportInaccuracy, &I::SetExportInaccuracy) {}
    std::string GetHint(const ObjectList& objects) const override
    {
        const I* comp = first_composition(objects);
        const double v = comp ? static_cast<double>(comp->GetExportInaccuracy()) : 0.0;
        std::ostringstream out;
        if (!russian()) {
            out << "Admissible inaccuracy (in pixels) for transformations loading in After Effects ®. Larger value "
                   "here allows saving on the number of key frames in After Effects ® required for motion "
                   "description owing to interpolation between them. Lesser number of key frames accelerates data "
                   "export in After Effects ® also. \nCurrent value of the parameter means that ";
            if (v == 0)
                out << "found transformations in this composition will be transmitted precisely without any loss at "
                       "the expense of making each frame in After Effects ® the key frame";
            else
                out << "maximal inaccuracy of any point displacement in any frame including invisible points outside "
                       "the mask and the overlay in After Effects ® will be at most "
                    << v << " pixels";
        } else {
            out << "Допустимая неточность (единица измерения -- пиксель) при передаче трансформаций в After "
                   "Effects ®. Большее значение здесь позволяет сэкономить число ключевых кадров в After Effects ®, "
                   "необходимых для описания движения, за счет применения интерполяции между ними. Меньшее число "
                   "ключевых кадров также ускоряет экспорт данных в After Effects ®. \nТекущая величина параметра "
                   "означает, что ";
            if (v == 0)
                out << "найденные трансформации в данной композиции будут передаваться абсолютно точно ценой "
                       "превращения в ключевые всех кадров композиции After Effects ®";
            else
                out << "максимальная неточность смещения любой точки любого кадра, включая невидимые точки вне маски "
                       "и вне заплатки, в After Effects ® не превысит "
                    << v << " пикселей";
        }
        return out.str();
    }
};

class PixAspectProperty : public SimplePropertyRef<I, PixelAspectRatio> {
public:
    PixAspectProperty() : SimplePropertyRef(&I::GetPixelAspectRatio, &I::SetPixelAspectRatio)
    {
        PropertyMap& elements = *GetChildren();
        elements.at("x")->SetHint("width of a pixel in relative units");
        elements.at("y")->SetHint("height of a pixel in relative units");
    }
    // Also what "x" and "y" write: a width of 0 or less or a height of 0 is
    // no pixel shape.
    void SetValue(EditableObject* object, PixelAspectRatio value) override
    {
        if (!IsValidPixelAspect(value))
            ThrowInvalidPropertyValue();
        SimplePropertyRef::SetValue(object, value);
    }
    std::string GetHint(const ObjectList&) const override
    {
        return russian() ? "Определяет соотношение сторон прямоугольных пикселей. Параметр используется только для "
                           "передачи в After Effects ®"
                         : "Chooses proportions of rectangular pixels. The parameter is used for passing into After "
                           "Effects ® only";
    }
};

struct ModelHint {
    const char* first;
    const char* second; // null for none
};

const ModelHint english_model_hints[8] = {
    {"allows Sorvane to select the most suitable parameter representation method (among Translation, Rigid, "
     "Rigid+Scale, Affine (Mixed Transform)) depending on the current segment 'Motion model' and the selected "
     "'Inaccuracy' parameter value",
     nullptr},
    {"selects transmission of the computed motion as pure layer translations",
     ", even if this requires motion approximation"},
    {"enables transmission of the computed motion as a combination of layer translation and rotation (no scaling)",
     ", even if this requires motion approximation"},
    {"selects transmission of the computed motion as a combination of layer translation, rotation and scaling",
     ", even if this requires motion approximation"},
    {"selects accurate transmission of the computed motion ",
     "via the 'Transform' effect, in which transformations are represented as a combination of translation, "
     "rotation, skew with respect to the specified axis, and a non-uniform scaling. (In the current export mode, "
     "the skew axis direction is counted off the vertical axis)"},
    {"selects accurate transmission of the computed motion ",
     "via the 'Transform' effect, in which transformations are represented as a combination of translation, "
     "rotation, skew with respect to the specified axis, and a (non-)uniform scaling. (In the current export mode, "
     "default Uniform Scale is used, Scale Width is ignored)"},
    {"selects accurate transmission of the computed motion ",
     "by filling standard layer transformation parameters and creating the 'Transform' effect in which only the "
     "skew is set. You may wish to use this mode of affine motion transmission to After Effects ® if 'Motion Blur' "
     "is to be applied to the patch layer. (This is because 'Motion Blur' fails to use anything but standard layer "
     "parameters)"},
    {"selects accurate transmission of the computed motion ",
     "by creating the Corner Pin effect, in which transformations are determined by the displacements of the four "
     "frame corners. (For affine motion, only three out of four displacements are independent)"},
};

const ModelHint russian_model_hints[8] = {
    {" позволяет Sorvane выбрать наиболее подходящее представление (из Translation, Rigid, Rigid+Scale, Affine "
     "(Mixed Transform)) в зависимости от модели движений в сегментах и величины параметра Inaccuracy",
     nullptr},
    {" обеспечивает передачу вычисленных движений в виде сдвигов (трансляций) слоя",
     ", даже если это потребует предварительного упрощения движений"},
    {" обеспечивает передачу вычисленных движений в виде комбинации сдвига и вращения слоя (без изменения масштаба)",
     ", даже если это потребует предварительного упрощения движений"},
    {" обеспечивает передачу вычисленных движений в виде комбинации сдвига, вращения и изменения масштаба",
     ", даже если это потребует предварительного упрощения движений"},
    {" обеспечивает передачу вычисленных движений без искажений посредством ",
     "создания эффекта Transform, в котором трансформации представляются (неоднозначным образом) как композиция "
     "сдвига, поворота, перекоса и неизотропного масштабирования. (Перекос производится относительно вертикали)"},
    {" обеспечивает передачу вычисленных движений без искажений посредством ",
     "создания эффекта Transform, в котором трансформации представляются неоднозначным образом как композиция "
     "сдвига, поворота, перекоса и (не)изотропного масштабирования. (Используется значение Uniform Scale по "
     "умолчанию и игнорируется Scale Width)"},
    {" обеспечивает передачу вычисленных движений без искажений посредством ",
     "заполнения стандартных параметров трансформации слоя и создания эффекта Transform, в котором будет определен "
     "только перекос. Данный выбор будет наиболее удобным для передачи аффинных движений в After Effects ®, если "
     "предполагается применить Motion Blur для заплатки, поскольку Motion Blur опирается только на стандартные "
     "параметры слоя"},
    {" обеспечивает передачу вычисленных движений без искажений посредством ",
     "создания эффекта Corner Pin, в котором трансформации определяются смещением четырех углов кадра (для "
     "аффинных движений только три из этих смещений независимы)"},
};

class TransfromModelProperty : public SimpleProperty<I, ExportModel> {
public:
    TransfromModelProperty() : SimpleProperty(&I::GetExportModel, &I::SetExportModel) {}
    std::string GetHint(const ObjectList& objects) const override
    {
        const I* comp = first_composition(objects);
        const int m = comp ? static_cast<int>(comp->GetExportModel()) : 0;
        // Only the eight models have a text; no other value is ever stored.
        if (m < 0 || m >= 8)
            return {};
        const std::string name = export_model_entries[m].name;
        std::string text;
        const ModelHint* hint;
        if (!russian()) {
            text = "Select how the computed motion parameters are uploaded to After Effects ®.\nCurrent value '" +
                   name + "' ";
            hint = &english_model_hints[m];
        } else {
            text = "Здесь выбирается представление вычисленных движений, которое пользователь хотел бы получить при "
                   "экспорте данных (в After Effects ®).\nВыбранное значение " +
                   name;
            hint = &russian_model_hints[m];
        }
        text += hint->first;
        if (hint->second)
            text += hint->second;
        return text;
    }
};

class ExportGroup : public PropertyGroup<Property> {
public:
    ExportGroup() : PropertyGroup(true) {}
    std::string GetHint(const ObjectList&) const override
    {
        return russian() ? "Параметры этой группы влияют только на экспорт данных из Sorvane. Их изменение не "
                           "приводит к каким-либо видимым последствиям внутри Sorvane"
                         : "The choice of these parameters affects only the way data are exported from Sorvane and "
                           "has no visible consequences for the video data loaded to Sorvane";
    }
};

StartFrameProperty start_frame_property;
WorkAreaProperty work_area_property;
TaskTypeProperty task_type_property;
FramerateProperty framerate_property;
ExportInaccuracyProperty export_inaccuracy_property;
PixAspectProperty pix_aspect_property;
TransfromModelProperty transfrom_model_property;
ExportGroup export_group;

} // namespace

void BuildCompositionProperties(PropertyMap& map)
{
    export_group.AddChild("Framerate", &framerate_property);
    export_group.AddChild("Inaccuracy", &export_inaccuracy_property);
    export_group.AddChild("Pixel aspect ratio", &pix_aspect_property);
    export_group.AddChild("Transfrom Model", &transfrom_model_property);
    map["Export"] = &export_group;
    map["Start frame"] = &start_frame_property;
    map["Task"] = &task_type_property;
    map["Work area"] = &work_area_property;
}
