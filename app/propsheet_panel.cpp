#include "app/propsheet_panel.h"

#include "sv/model/composition.h"

namespace SV {

PropsheetPanel::PropsheetPanel(FrameLayout* o, SVComp* c)
    : Panel(o), composition(c), editorFont(ui::Font::create(-10, ui::fw::Normal, "TinyFont")) {
    setTitle("Property Editor");
    setDock(dock::None);
    editor = CreatePropertyEditor(widgets);
    add(*editor);
    editor->setFont(&editorFont);
    editor->fontChanged();
}

PropsheetPanel::~PropsheetPanel() {
    editor->close();
    FreePropertyEditor(editor);
}

void PropsheetPanel::resized(std::int32_t width, std::int32_t height) {
    editor->setBounds({0, TitleHeight, width, height});
}

void PropsheetPanel::Show(const PropertyTarget& target) {
    editor->show(composition ? composition->GetInterface().EditableFor(target) : nullptr);
}

}  // namespace SV
