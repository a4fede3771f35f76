#include "plugin/apply_transform.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "connect/applicator.h"
#include "plugin/ae_suites.h"
#include "plugin/layer_keyframe_storage.h"
#include "plugin/plugin_windows.h"
#include "xml/spirit/spirit.h"

using namespace aegp;

bool ApplyTransformations(const Transformations& transformations, LayerH layer)
{
    LayerSuite layers;
    if (!layer) {
        ae_check(layers->GetActiveLayer(&layer), "getting active layer");
        if (!layer)
            return false;
    }
    ObjectType object = object_av;
    ae_check(layers->GetLayerObjectType(layer, &object), "getting layer's object type");
    if (object != object_av)
        return false;
    CompH comp = nullptr;
    ae_check(layers->GetLayerParentComp(layer, &comp), "getting layer's parent composition");
    Time frame_duration;
    {
        CompSuite comps;
        ae_check(comps->GetCompFrameDuration(comp, &frame_duration), "getting composition's framerate");
    }
    ItemH source = nullptr;
    ae_check(layers->GetLayerSourceItem(layer, &source), "getting layer's source item");
    std::int32_t width = 0, height = 0;
    {
        ItemSuite items;
        ae_check(items->GetItemDimensions(source, &width, &height), "getting item's dimensions");
    }
    auto storage = std::make_unique<LayerKeyframeStorage>(layer, layers, frame_duration, transformations.first,
                                                          transformations.size());
    // A layer that does not overlap the transformed frames (nothing tracked
    // yet among them) gets no keyframe; that is no failure.
    if (storage->end_frame <= storage->first_frame)
        return true;
    std::unique_ptr<TransformApplicator> applicator(applicator_factory(transformations, width, height));
    applicator->SetTransformations(&transformations);
    applicator->Apply(storage.release());
    const int rows = applicator->KeyframeCount();
    std::unique_ptr<ProgressWindow> progress = OpenProgressWindow(rows);
    int count = 0;
    while (applicator->Step()) {
        progress->Set(++count);
        if (progress->PumpAndCheckCancel()) {
            ShowExclamation("Application of transforms to layer interrupted by user.\n");
            break;
        }
    }
    return true;
}

std::unique_ptr<SV::Project> ReadProjectFile(const std::string& path)
{
    xml::spirit document;
    document.read(path);
    auto project = std::make_unique<SV::Project>();
    project->base_path = path;
    XmlArchive ar(document.root(), true);
    SV::project_xml(ar, *project);
    return project;
}

void ReadTransformationsFromFile()
{
    const std::optional<std::string> path = RunMainDialog();
    if (!path)
        return;
    auto project = ReadProjectFile(*path);
    ApplyTransformations(project->transformations, nullptr);
}
