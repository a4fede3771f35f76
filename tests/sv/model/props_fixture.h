#pragma once
// A scripted stand-in for the property editor: it shows a list of objects,
// finds rows by their path of captions ("Export/Framerate"), builds each
// row's control as the editor would, and reads, types, chooses, clicks and
// asks for states and hints through the control operations. Also a world
// whose composition, overlay and segments carry their interfaces.

#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_fixture.h"
#include "sv/model/composition_interface.h"
#include "sv/model/overlay_interface.h"
#include "sv/model/property.h"
#include "sv/model/segment_interface.h"

namespace props_test {

class SheetDriver {
    // Builds the row's control, hands it to f as a C and destroys it.
    template <class C, class F>
    auto with(const std::string& path, F f) const
    {
        Property& row = Row(path);
        std::unique_ptr<PropertyControl, std::function<void(PropertyControl*)>> control(
            row.CreateControl(objects_), [&row](PropertyControl* c) { row.DestroyControl(c); });
        auto* typed = dynamic_cast<C*>(control.get());
        if (!typed)
            throw std::logic_error("wrong control for " + path);
        return f(*typed);
    }


public:
    explicit SheetDriver(ObjectList objects) : objects_(std::move(objects)) {}

    // The row at a path of captions separated by '/'; fails the test when
    // there is none.
    Property& Row(const std::string& path) const
    {
        PropertyMap* map = &objects_.front()->GetProperties();
        Property* row = nullptr;
        std::istringstream parts(path);
        std::string caption;
        while (std::getline(parts, caption, '/')) {
            if (!map)
                throw std::logic_error("no children above " + caption);
            auto it = map->find(caption);
            if (it == map->end())
                throw std::logic_error("no row " + path);
            row = it->second;
            map = row->GetChildren();
        }
        return *row;
    }

    // The captions of a map, in the editor's order ("" for the top).
    std::vector<std::string> Captions(const std::string& path = "") const
    {
        PropertyMap* map = path.empty() ? &objects_.front()->GetProperties() : Row(path).GetChildren();
        std::vector<std::string> captions;
        if (map)
            for (const auto& entry : *map)
                captions.push_back(entry.first);
        return captions;
    }

    // What a text field shows ("" when the objects disagree).
    std::string Text(const std::string& path) const
    {
        return with<TextPropertyControl>(path, [](TextPropertyControl& c) {
            std::string text;
            c.GetValueText(text);
            return text;
        });
    }
    // Opens the edit box, types the text and commits it.
    void Type(const std::string& path, const std::string& text) const
    {
        with<TextPropertyControl>(path, [&](TextPropertyControl& c) {
            c.BeginEdit();
            c.SetEditText(text);
            c.Commit();
            return 0;
        });
    }
    // The message of a rejected text, "" when it was taken.
    std::string TypeError(const std::string& path, const std::string& text) const
    {
        try {
            Type(path, text);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }
    // The drop-down's marked item, "" for none.
    std::string Current(const std::string& path) const
    {
        return with<DropDownPropertyControl>(path, [](DropDownPropertyControl& c) {
            int index = -1;
            c.GetCurrentIndex(index);
            return index < 0 ? std::string() : c.GetItemText(index);
        });
    }
    int CurrentIndex(const std::string& path) const
    {
        return with<DropDownPropertyControl>(path, [](DropDownPropertyControl& c) {
            int index = -1;
            c.GetCurrentIndex(index);
            return index;
        });
    }
    std::vector<std::string> Items(const std::string& path) const
    {
        return with<DropDownPropertyControl>(path, [](DropDownPropertyControl& c) {
            std::vector<std::string> items;
            for (int i = 0; i < c.GetItemCount(); ++i)
                items.push_back(c.GetItemText(i));
            return items;
        });
    }
    std::string OtherText(const std::string& path) const
    {
        return with<DropDownPropertyControl>(path, [](DropDownPropertyControl& c) { return c.GetOtherItemText(); });
    }
    void Choose(const std::string& path, const std::string& item) const
    {
        with<DropDownPropertyControl>(path, [&](DropDownPropertyControl& c) {
            for (int i = 0; i < c.GetItemCount(); ++i)
                if (c.GetItemText(i) == item) {
                    c.SelectItem(i);
                    return 0;
                }
            throw std::logic_error("no item " + item);
        });
    }
    void ChooseIndex(const std::string& path, int index) const
    {
        with<DropDownPropertyControl>(path, [&](DropDownPropertyControl& c) {
            c.SelectItem(index);
            return 0;
        });
    }
    // The check box: clicked, or its common value (-1 when none).
    void Click(const std::string& path) const
    {
        with<CheckPropertyControl>(path, [](CheckPropertyControl& c) {
            c.Commit();
            return 0;
        });
    }
    int Checked(const std::string& path) const
    {
        return with<CheckPropertyControl>(path, [](CheckPropertyControl& c) {
            bool value = false;
            return c.GetCommonBool(value) ? int(value) : -1;
        });
    }
    ControlState State(const std::string& path) const
    {
        Property& row = Row(path);
        PropertyControl* control = row.CreateControl(objects_);
        if (!control)
            throw std::logic_error("no control for " + path);
        row.UpdateControlState(objects_, control);
        const ControlState state = control->GetState();
        row.DestroyControl(control);
        return state;
    }
    bool HasControl(const std::string& path) const
    {
        Property& row = Row(path);
        PropertyControl* control = row.CreateControl(objects_);
        row.DestroyControl(control);
        return control != nullptr;
    }
    std::string Hint(const std::string& path) const { return Row(path).GetHint(objects_); }

private:
    ObjectList objects_;
};

// Records listener calls by name, in order, from all three listeners.
class ListenerLog : public SV::Composition::EventListener,
                    public SV::Segment::EventListener,
                    public SV::Overlay::EventListener {
public:
    void OnOpen() override { add("open"); }
    void OnClose() override { add("close"); }
    void OnStartFrameChanged() override { add("start"); }
    void OnWorkAreaChanged() override { add("work area"); }
    void OnCurrentFrameChanged() override { add("current"); }
    void OnDisplayedFrameChanged() override { add("displayed"); }
    void OnSegmentsChanged() override { add("segments"); }
    void OnActiveSegmentChanged() override { add("active"); }
    void OnOtherChange() override { add("other"); }
    void OnTimeSpanChanged() override { add("time span"); }
    void OnDataChanged() override { add("data"); }
    void OnStateChanged() override { add("state"); }
    void OnOtherChange2() override { add("other2"); }
    void OnOverlayOpen() override { add("overlay open"); }
    void OnOverlayClose() override { add("overlay close"); }
    void OnOffsetChanged() override { add("offset"); }
    void OnTrimmingChanged() override { add("trimming"); }
    void OnOverlayDataChanged() override { add("overlay data"); }
    void OnMatchFrameChanged() override { add("match"); }
    void OnOverlaySelectionChanged() override { add("overlay selection"); }
    void OnOverlayOtherChange() override { add("overlay other"); }

    // The calls since the last Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        calls.swap(calls_);
        return calls;
    }

private:
    void add(const char* name) { calls_.push_back(name); }
    std::vector<std::string> calls_;
};

// The model world, seen through the interfaces.
struct InterfaceWorld : model_test::World {
    SVCompInterface& Comp() { return comp->GetInterface(); }
    SVOverlayInterface& Overlay() { return comp->GetOverlay().GetInterface(); }
    SVSegmentInterface& Segment(int index) { return comp->GetSegment(index)->GetInterface(); }
    SVSegmentInterface& Add(int key, int first, int last) { return AddSegment(key, first, last)->GetInterface(); }
    SVActionQueue& Queue() { return comp->GetUndoQueue(); }
    std::size_t Steps() { return Queue().GetSize() - static_cast<std::size_t>(Queue().GetRedoDepth()); }
    std::string LastStep() { return Steps() ? Queue().GetAction(static_cast<std::size_t>(Queue().GetRedoDepth())).GetName() : ""; }
};

// Sets the hint language for one test and puts English back.
struct HintLanguage {
    explicit HintLanguage(int language) { segm::SetHintLanguage(language); }
    ~HintLanguage() { segm::SetHintLanguage(0); }
};

} // namespace props_test
