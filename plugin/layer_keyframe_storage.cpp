#include "plugin/layer_keyframe_storage.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace aegp;

InstalledEffectKey FindInstalledEffect(const EffectSuite& effects, const char* name)
{
    std::int32_t count = 0;
    ae_check(effects->GetNumInstalledEffects(&count), "getting number of installed effects");
    InstalledEffectKey key = 0;
    for (int i = 0; i < count; ++i) {
        ae_check(effects->GetNextInstalledEffect(key, &key), "getting next installed effect");
        char found[max_effect_name_size + 1] = {};
        ae_check(effects->GetEffectName(key, found), "getting effect name");
        if (std::strcmp(found, name) == 0)
            return key;
    }
    return 0;
}

namespace {

// A time as a count of frames of the given length, truncated toward zero.
long long frames_in(Time t, Time frame)
{
    if (t.scale == 0 || frame.value <= 0)
        return 0;
    // t / frame = (t.value * frame.scale) / (t.scale * frame.value)
    const long double n = static_cast<long double>(t.value) * frame.scale;
    const long double d = static_cast<long double>(t.scale) * frame.value;
    return static_cast<long long>(std::trunc(n / d));
}

} // namespace

LayerKeyframeStorage::LayerKeyframeStorage(LayerH layer, const LayerSuite& layers, Time frame_duration,
                                           int first, int count)
    : layer_(layer), frame_duration_(frame_duration)
{
    try {
        bulk_.emplace("AEGP Keyframe Suite", 2);
    } catch (const PF_Exception&) {
        single_.emplace("AEGP Keyframe Suite", 1);
    }
    // In-point and duration in the time of the keyframes: composition time.
    Time in_point, duration;
    ae_check(layers->GetLayerInPoint(layer, time_comp, &in_point), "getting layer's in-point");
    ae_check(layers->GetLayerDuration(layer, time_comp, &duration), "getting layer's duration");
    const long long in_frame = frames_in(in_point, frame_duration);
    const long long end_time_frame = in_frame + frames_in(duration, frame_duration);
    first_frame = static_cast<int>(std::max<long long>(in_frame, first));
    end_frame = static_cast<int>(
        std::min<long long>(end_time_frame, static_cast<long long>(first) + count));
    ItemH source = nullptr;
    ae_check(layers->GetLayerSourceItem(layer, &source), "getting layer's source item");
    ItemSuite items;
    ae_check(items->GetItemDimensions(source, &source_width, &source_height),
             "getting item's dimensions");
    // A layer outside the transformed frames gets nothing, not even a group.
    if (bulk_ && end_frame > first_frame)
        undo_.emplace("Apply Transform to Layer");
}

LayerKeyframeStorage::~LayerKeyframeStorage()
{
    // Keyframes first, then the group that holds them, then the stream.
    try {
        end_bulk();
    } catch (...) {
    }
    try {
        if (undo_)
            undo_->close();
    } catch (...) {
    }
    if (effect_)
        effects_->DisposeEffect(effect_);
    if (stream_)
        streams_->DisposeStream(stream_);
}

void LayerKeyframeStorage::end_bulk()
{
    if (!adding_)
        return;
    AddKeyframesInfoH adding = adding_;
    adding_ = nullptr;
    ae_check((*bulk_)->EndAddKeyframes(true, adding), "ending bulk keyframe addition");
}

void LayerKeyframeStorage::dispose_stream()
{
    end_bulk();
    if (!stream_)
        return;
    StreamRefH stream = stream_;
    stream_ = nullptr;
    ae_check(streams_->DisposeStream(stream), "disposing stream");
}

void LayerKeyframeStorage::begin_stream(StreamRefH stream)
{
    stream_ = stream;
    if (bulk_)
        ae_check((*bulk_)->StartAddKeyframes(stream_, &adding_), "starting bulk keyframe addition");
}

void LayerKeyframeStorage::BeginLayerProperty(int which)
{
    dispose_stream();
    StreamRefH stream = nullptr;
    ae_check(streams_->GetNewLayerStream(g_plugin.plugin_id, layer_, static_cast<LayerStream>(which),
                                         &stream),
             "getting new layer's stream");
    // Scale's depth stays at 100 percent; every other third component at 0.
    third_ = which == stream_scale ? 100 : 0;
    begin_stream(stream);
}

void LayerKeyframeStorage::SetEffectName(const char* name)
{
    if (effect_) {
        EffectRefH effect = effect_;
        effect_ = nullptr;
        ae_check(effects_->DisposeEffect(effect), "disposing effect");
    }
    const InstalledEffectKey key = FindInstalledEffect(effects_, name);
    if (!key)
        throw EffectNotFound(name);
    ae_check(effects_->ApplyEffect(g_plugin.plugin_id, layer_, key, &effect_), "applying effect");
}

void LayerKeyframeStorage::BeginEffectProperty(int parameter)
{
    dispose_stream();
    StreamRefH stream = nullptr;
    ae_check(streams_->GetNewEffectStreamByIndex(g_plugin.plugin_id, effect_, parameter, &stream),
             "getting new effect's stream by index");
    third_ = 0;
    begin_stream(stream);
}

void LayerKeyframeStorage::write(int frame, const double* values, int n)
{
    StreamValue value;
    value.stream = stream_;
    value.v[2] = third_;
    for (int i = 0; i < n; ++i)
        value.v[i] = values[i];
    const long long ticks = static_cast<long long>(frame) * frame_duration_.value;
    if (ticks < std::numeric_limits<std::int32_t>::min() ||
        ticks > std::numeric_limits<std::int32_t>::max())
        throw AE_Exception(err_parameter, "computing keyframe time");
    const Time time{static_cast<std::int32_t>(ticks), frame_duration_.scale};
    std::int32_t index = 0;
    if (bulk_) {
        ae_check((*bulk_)->AddKeyframes(adding_, time_comp, &time, &index), "adding keyframe (bulk)");
        ae_check((*bulk_)->SetAddKeyframe(adding_, index, &value), "setting keyframe value (bulk)");
    } else {
        ae_check((*single_)->InsertKeyframe(stream_, time_comp, &time, &index), "inserting keyframe");
        ae_check((*single_)->SetKeyframeValue(stream_, index, &value), "setting keyframe value");
    }
}

void LayerKeyframeStorage::WriteRow2(int frame, double x, double y)
{
    const double v[2] = {x, y};
    write(frame, v, 2);
}

void LayerKeyframeStorage::WriteRow1(int frame, double value)
{
    write(frame, &value, 1);
}
