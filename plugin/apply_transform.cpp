#include "plugin/apply_transform.h"

#include <stdexcept>

#include "connect/applicator.h"
#include "plugin/ae_suites.h"
#include "plugin/layer_keyframe_storage.h"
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
    std::unique_ptr<TransformApplicator> applicator(applicator_factory(transformations, width, height));
    applicator->SetTransformations(&transformations);
    applicator->Apply(new LayerKeyframeStorage(layer, layers, frame_duration, transformations.first,
                                               transformations.size()));
    while (applicator->Step()) {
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
    // The file dialog needs a window layer the plug-in does not have yet.
    throw std::runtime_error("the transformation file dialog is not available");
}
