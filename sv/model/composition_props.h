#pragma once
// The rows of the composition's property sheet (start frame, task, work
// area, and the export group: framerate, inaccuracy, pixel aspect ratio,
// export model) and the undoable changes their setters make.

#include <string>

#include "connect/enums.h"
#include "connect/pixel_ratio.h"
#include "connect/span.h"
#include "sv/model/property.h"

class SVComp;

template <class T>
class CompositionValueAction : public ChangeValueAction<T> {
public:
    CompositionValueAction(SVComp* composition, T value, std::string name)
        : ChangeValueAction<T>(value, std::move(name)), comp_(composition) {}

protected:
    SVComp* comp_;
};

#define SV_COMPOSITION_ACTION(Name, T)                                                                          \
    class Name : public CompositionValueAction<T> {                                                             \
    public:                                                                                                     \
        using CompositionValueAction<T>::CompositionValueAction;                                                \
                                                                                                                \
    protected:                                                                                                  \
        T Get() const override;                                                                                 \
        void Set(T value) override;                                                                             \
    }
// "Change Start Frame".
SV_COMPOSITION_ACTION(StartFrameAction, int);
// "Change Task".
SV_COMPOSITION_ACTION(TaskTypeAction, TaskType);
// "Change Work Area"; the composition clamps the span to its frames.
SV_COMPOSITION_ACTION(WorkAreaAction, My::Span);
// "Change Framerate"; a rate of 0 is not stored.
SV_COMPOSITION_ACTION(FramerateAction, unsigned);
// "Change Export Inaccuracy"; kept within [0, 10], a value that is not a
// number is not stored.
SV_COMPOSITION_ACTION(ExportInaccuracyAction, float);
// "Change Pixel Aspect Ratio"; a ratio that is not positive is not stored.
SV_COMPOSITION_ACTION(PixelAspectAction, PixelAspectRatio);
// "Change Export Model".
SV_COMPOSITION_ACTION(ExportModelAction, ExportModel);
#undef SV_COMPOSITION_ACTION

// A positive width over a non-zero height.
inline bool IsValidPixelAspect(const PixelAspectRatio& ratio)
{
    return ratio.num > 0 && ratio.den > 0;
}

// Fills the composition class's map (first GetProperties call).
void BuildCompositionProperties(PropertyMap& map);
