#pragma once
// The "Property Editor" panel, the lowest of the right bar, which takes the
// height the panels above it leave. It holds the property editor below its
// title bar, in a font of its own, and is the composition's property panel:
// the composition says which of its objects (itself, the active segment or
// the overlay) is shown, and sets the title to that object's name followed by
// " Properties" ("Property Editor" when nothing is shown). Every edit in the
// editor goes through the objects' setters, so it is one undoable step.

#include "app/panels.h"
#include "app/property_controls.h"
#include "platform/propsheet/property_editor.h"
#include "platform/ui/gdi_objects.h"
#include "sv/model/services.h"

class SVComp;

namespace SV {

class PropsheetPanel : public Panel, public PropertyPanel {
public:
    PropsheetPanel(FrameLayout* owner, SVComp* composition);
    ~PropsheetPanel() override;

    ui::Size contentSize() const override { return {100, 100}; }
    void resized(std::int32_t width, std::int32_t height) override;

    // ---- PropertyPanel ---------------------------------------------------------------
    void SetCaption(const std::string& caption) override { setTitle(caption); }
    void Show(const PropertyTarget& target) override;
    void Refresh() override { editor->refresh(); }
    void RefreshStates() override { editor->refresh(); }

    PropertyEditor& propertyEditor() { return *editor; }

private:
    SVComp* composition;  // not owned
    PropertyControlWidgets widgets;
    ui::Font editorFont;
    PropertyEditor* editor;
};

}  // namespace SV
