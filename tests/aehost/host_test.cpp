#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "aehost/host.h"

using namespace aegp;
using aehost::Host;

namespace {

template <class Suite>
const Suite* acquire(Host& host, const char* name, int version)
{
    const void* suite = nullptr;
    EXPECT_EQ(host.basic_suite()->AcquireSuite(name, version, &suite), err_none) << name;
    return static_cast<const Suite*>(suite);
}

} // namespace

TEST(HostSuites, AcquiredByNameAndVersionRefusableAndCounted)
{
    Host host;
    const BasicSuite* basic = host.basic_suite();
    struct Case {
        const char* name;
        int version;
        bool offered;
    } cases[] = {
        {"AEGP Utility Suite", 3, true},   {"AEGP Utility Suite", 2, false},
        {"AEGP Keyframe Suite", 2, true},  {"AEGP Keyframe Suite", 1, true},
        {"AEGP Layer Suite", 7, true},     {"AEGP layer suite", 7, false},
        {"AEGP Effect Suite", 1, true},    {"PF Nothing", 1, false},
    };
    for (const Case& c : cases) {
        const void* suite = reinterpret_cast<const void*>(1);
        const Err err = basic->AcquireSuite(c.name, c.version, &suite);
        EXPECT_EQ(err == err_none, c.offered) << c.name << c.version;
        EXPECT_EQ(suite != nullptr, c.offered) << c.name << c.version;
    }
    EXPECT_FALSE(host.suites_balanced());
    for (const Case& c : cases) {
        if (c.offered) {
            EXPECT_EQ(basic->ReleaseSuite(c.name, c.version), err_none);
        }
    }
    EXPECT_TRUE(host.suites_balanced());
    // A release without its acquisition is an error and counts nothing.
    EXPECT_NE(basic->ReleaseSuite("AEGP Utility Suite", 3), err_none);
    EXPECT_TRUE(host.suites_balanced());

    host.refuse_suite("AEGP Keyframe Suite", 2);
    const void* suite = nullptr;
    EXPECT_EQ(basic->AcquireSuite("AEGP Keyframe Suite", 2, &suite), err_bad_suite);
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(basic->AcquireSuite("AEGP Keyframe Suite", 1, &suite), err_none);
    EXPECT_EQ(basic->ReleaseSuite("AEGP Keyframe Suite", 1), err_none);
}

TEST(HostSuites, InjectedFailureHitsTheNthCallAndThreadsAreRecorded)
{
    Host host;
    auto* utility = acquire<UtilitySuite3>(host, "AEGP Utility Suite", 3);
    host.fail_at("AEGP_ReportInfo", 2, 77);
    EXPECT_EQ(utility->ReportInfo(1, "one"), err_none);
    EXPECT_EQ(utility->ReportInfo(1, "two"), 77);
    EXPECT_EQ(utility->ReportInfo(1, "three"), err_none);
    EXPECT_EQ(host.reports, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(host.count("AEGP_ReportInfo"), 3);
    EXPECT_TRUE(host.calls_off_main_thread().empty());

    std::thread other([&] { utility->ReportInfo(1, "from elsewhere"); });
    other.join();
    const auto off = host.calls_off_main_thread();
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].function, "AEGP_ReportInfo");
}

TEST(HostSuites, UndoGroupsNestAndChangesOutsideAreCounted)
{
    Host host;
    auto* utility = acquire<UtilitySuite3>(host, "AEGP Utility Suite", 3);
    auto* comp = acquire<CompSuite6>(host, "AEGP Comp Suite", 6);
    const Ratio par{1, 1}, rate{30, 1};
    const Time duration{10, 30};
    CompH c = nullptr;
    ASSERT_EQ(comp->CreateComp(reinterpret_cast<ItemH>(host.root()), "outside", 10, 10, &par,
                               &duration, &rate, &c), err_none);
    EXPECT_EQ(host.changes_outside_group, 1);
    EXPECT_EQ(utility->StartUndoGroup("outer"), err_none);
    EXPECT_EQ(utility->StartUndoGroup("inner"), err_none);
    ASSERT_EQ(comp->CreateComp(reinterpret_cast<ItemH>(host.root()), "inside", 10, 10, &par,
                               &duration, &rate, &c), err_none);
    EXPECT_EQ(utility->EndUndoGroup(), err_none);
    EXPECT_EQ(utility->EndUndoGroup(), err_none);
    EXPECT_NE(utility->EndUndoGroup(), err_none); // none is open
    EXPECT_EQ(host.changes_outside_group, 1);
    EXPECT_EQ(host.undo_depth, 0);
    EXPECT_EQ(host.undo_groups, (std::vector<std::string>{"outer", "inner"}));
}

TEST(HostTimes, ExactAtNtscRatesAndLayerOffset)
{
    const Ratio ntsc{30000, 1001};
    struct Case {
        Time t;
        long long frame;
    } cases[] = {
        {{0, 30000}, 0}, {{1001, 30000}, 1}, {{1001 * 2997, 30000}, 2997},
        {{1000, 30000}, -1}, {{1, 29}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aehost::frame_at(c.t, ntsc), c.frame) << c.t.value << "/" << c.t.scale;

    Host host;
    auto* layer_suite = acquire<LayerSuite7>(host, "AEGP Layer Suite", 7);
    aehost::Item* footage = host.add_footage("f", {"/x/a.png"}, 64, 32);
    aehost::Item* comp = host.add_comp("c", 64, 32, ntsc, {300300, 30000});
    aehost::Layer* layer = host.add_layer(comp->comp.get(), footage);
    layer->offset = {1001 * 5, 30000};
    layer->in_point = {1001 * 2, 30000};
    Time layer_time, comp_time;
    auto handle = reinterpret_cast<LayerH>(layer);
    ASSERT_EQ(layer_suite->GetLayerInPoint(handle, time_layer, &layer_time), err_none);
    ASSERT_EQ(layer_suite->GetLayerInPoint(handle, time_comp, &comp_time), err_none);
    EXPECT_EQ(aehost::frame_at(layer_time, ntsc), 2);
    EXPECT_EQ(aehost::frame_at(comp_time, ntsc), 7);
}

TEST(HostKeyframes, BulkAddingKeepsOrDiscardsAndStreamsMustBeDisposed)
{
    Host host;
    auto* stream_suite = acquire<StreamSuite4>(host, "AEGP Stream Suite", 4);
    auto* keys = acquire<KeyframeSuite2>(host, "AEGP Keyframe Suite", 2);
    aehost::Item* comp = host.add_comp("c", 64, 32, {30, 1}, {300, 30});
    aehost::Layer* layer = host.add_layer(comp->comp.get(), host.add_solid("s", 64, 32));
    StreamRefH stream = nullptr;
    ASSERT_EQ(stream_suite->GetNewLayerStream(1, reinterpret_cast<LayerH>(layer), stream_position,
                                              &stream), err_none);
    EXPECT_EQ(host.streams_open, 1);

    for (bool keep : {false, true}) {
        AddKeyframesInfoH add = nullptr;
        ASSERT_EQ(keys->StartAddKeyframes(stream, &add), err_none);
        // Added out of order: the stream holds them sorted by time.
        for (int frame : {3, 1, 2}) {
            const Time t{frame, 30};
            std::int32_t index = -1;
            ASSERT_EQ(keys->AddKeyframes(add, time_comp, &t, &index), err_none);
            StreamValue v;
            v.stream = stream;
            v.v[0] = frame;
            v.v[2] = 7;
            ASSERT_EQ(keys->SetAddKeyframe(add, index, &v), err_none);
        }
        EXPECT_NE(stream_suite->DisposeStream(stream), err_none) << "bulk adding still open";
        ASSERT_EQ(keys->EndAddKeyframes(keep, add), err_none);
        EXPECT_EQ(host.bulk_open, 0);
    }
    const auto& list = layer->streams[stream_position];
    ASSERT_EQ(list.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].time.value, i + 1);
        EXPECT_EQ(list[i].v[0], i + 1);
        EXPECT_EQ(list[i].v[2], 7);
    }
    // A single insert in layer time lands at its composition time.
    layer->offset = {10, 30};
    const Time t{-17, 60}; // 1.5 frames of composition time
    std::int32_t index = -1;
    ASSERT_EQ(keys->InsertKeyframe(stream, time_layer, &t, &index), err_none);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(stream_suite->DisposeStream(stream), err_none);
    EXPECT_EQ(host.streams_open, 0);
    EXPECT_NE(stream_suite->DisposeStream(stream), err_none);
}

TEST(HostEffects, InstalledEffectsByKeyAndParametersByIndex)
{
    Host host;
    auto* effects = acquire<EffectSuite1>(host, "AEGP Effect Suite", 1);
    auto* streams = acquire<StreamSuite4>(host, "AEGP Stream Suite", 4);
    std::int32_t n = 0;
    ASSERT_EQ(effects->GetNumInstalledEffects(&n), err_none);
    InstalledEffectKey key = 0, corner_pin = 0;
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(effects->GetNextInstalledEffect(key, &key), err_none);
        char name[max_effect_name_size + 1];
        ASSERT_EQ(effects->GetEffectName(key, name), err_none);
        if (std::string(name) == "Corner Pin")
            corner_pin = key;
    }
    ASSERT_NE(corner_pin, 0);
    aehost::Item* comp = host.add_comp("c", 64, 32, {30, 1}, {300, 30});
    aehost::Layer* layer = host.add_layer(comp->comp.get(), host.add_solid("s", 64, 32));
    EffectRefH effect = nullptr;
    ASSERT_EQ(effects->ApplyEffect(1, reinterpret_cast<LayerH>(layer), corner_pin, &effect), err_none);
    StreamRefH stream = nullptr;
    EXPECT_EQ(streams->GetNewEffectStreamByIndex(1, effect, 4, &stream), err_none);
    EXPECT_EQ(streams->DisposeStream(stream), err_none);
    EXPECT_NE(streams->GetNewEffectStreamByIndex(1, effect, 5, &stream), err_none);
    EXPECT_EQ(host.effects_open, 1);
    EXPECT_EQ(effects->DisposeEffect(effect), err_none);
    EXPECT_EQ(host.effects_open, 0);
    ASSERT_EQ(layer->effects.size(), 1u);
    EXPECT_EQ(layer->effects[0]->name, "Corner Pin");
}

TEST(HostFootage, NewSequenceCollectsItsNumberedSiblingsOfTheSameExtension)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(SV_TEST_BINARY_DIR) / "siblings";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"shot_0009.png", "shot_0010.png", "shot_0011.png", "shot_0010.tga",
                             "take_0010.png", "shot_.png"})
        std::ofstream(dir / name) << "x";
    Host host;
    auto* footage = acquire<FootageSuite3>(host, "AEGP Footage Suite", 3);
    for (int sequence : {0, 1}) {
        FootageH f = nullptr;
        ASSERT_EQ(footage->NewFootage(1, (dir / "shot_0010.png").c_str(), sequence, 0, &f), err_none);
        ItemH item = nullptr;
        ASSERT_EQ(footage->AddFootageToProject(f, reinterpret_cast<ItemH>(host.root()), &item),
                  err_none);
        FootageH main = nullptr;
        ASSERT_EQ(footage->GetMainFootageFromItem(item, &main), err_none);
        std::int32_t files = 0;
        ASSERT_EQ(footage->GetFootageNumFiles(main, &files, nullptr), err_none);
        ASSERT_EQ(files, sequence ? 3 : 1);
        char path[max_path_size];
        ASSERT_EQ(footage->GetFootagePath(main, files - 1, 0, path, sizeof path), err_none);
        EXPECT_EQ(fs::path(path).filename(), sequence ? "shot_0011.png" : "shot_0010.png");
        EXPECT_NE(footage->GetFootagePath(main, files, 0, path, sizeof path), err_none);
    }
    FootageH missing = nullptr;
    EXPECT_NE(footage->NewFootage(1, (dir / "none_0001.png").c_str(), 1, 0, &missing), err_none);
    fs::remove_all(dir);
}

TEST(HostFootage, NewFootageTakesItsSizeFromTheFirstFilesHeader)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("aehost-size-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, std::string bytes) {
        std::ofstream((dir / name).string(), std::ios::binary) << bytes;
        return (dir / name).string();
    };
    auto le = [](std::int32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
        return s;
    };
    const std::string bmp_head = "BM" + std::string(16, '\0');
    struct Case {
        std::string path;
        bool read;
        int width, height;
    } cases[] = {
        {write("a.bmp", bmp_head + le(64) + le(48)), true, 64, 48},
        {write("top_down.bmp", bmp_head + le(20) + le(-10)), true, 20, 10},
        {write("p.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x00\0\0\0\xf0", 24)), true, 256, 240},
        {write("zero.bmp", bmp_head + le(0) + le(48)), false, 0, 0},
        {write("short.bmp", "BM"), false, 0, 0},
        {write("text.txt", "not a picture at all, really"), false, 0, 0},
        {(dir / "missing.png").string(), false, 0, 0},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        EXPECT_EQ(aehost::picture_size(c.path, w, h), c.read) << c.path;
        if (c.read) {
            EXPECT_EQ(w, c.width) << c.path;
            EXPECT_EQ(h, c.height) << c.path;
        } else {
            EXPECT_EQ(w, -1) << "untouched: " << c.path;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
