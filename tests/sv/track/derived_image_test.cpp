#include "sv/track/derived_image.h"

#include "derived_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using derived_test::FakeFrame;
using derived_test::FakeFrames;
using derived_test::MaskedRequest;
using derived_test::PlainRequest;
using SV::ImageRef;

namespace {

bool SamePixel(img::Bgra a, img::Bgra b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

class Derived : public ::testing::Test {
protected:
    Derived() : cache(frames.Reader()) { cache.SetQuotaBytes(1u << 20); }
    FakeFrames frames;
    SV::Cache cache;
};

TEST_F(Derived, ComposesOnceAndServesEqualRequestsFromTheCache)
{
    frames.Add("u0.tga", FakeFrame{4, 3, {10, 20, 30, 255}});
    ImageRef a = cache.GetDerived(MaskedRequest("u0.tga"), true, nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 4u);
    EXPECT_FALSE(SamePixel(a->At(0, 0), img::Bgra{10, 20, 30, 255})); // tinted
    EXPECT_TRUE(SamePixel(a->At(3, 0), img::Bgra{10, 20, 30, 255}));  // outside the mask

    // Equal by value: another copy of the mask, another string.
    ImageRef b = cache.GetDerived(MaskedRequest(std::string("u0") + ".tga"), true, nullptr);
    EXPECT_EQ(&a->At(0, 0), &b->At(0, 0));
    EXPECT_EQ(cache.GetStats().builds, 1u);
    EXPECT_TRUE(cache.ContainsDerived(MaskedRequest("u0.tga")));

    // Another revision of the mask, another mask, another underlay name are
    // other pictures.
    frames.Add("u1.tga");
    for (const SV::MergeRequest& other :
         {MaskedRequest("u0.tga", 7, 2), MaskedRequest("u0.tga", 8, 1), MaskedRequest("u1.tga")}) {
        EXPECT_FALSE(cache.ContainsDerived(other));
        EXPECT_FALSE(other == MaskedRequest("u0.tga"));
    }
}

TEST_F(Derived, TrivialRequestsAreTheSourceFrame)
{
    frames.Add("u0.tga");
    EXPECT_FALSE(cache.ContainsDerived(PlainRequest("u0.tga")));
    ImageRef source = cache.Get("u0.tga");
    EXPECT_TRUE(cache.ContainsDerived(PlainRequest("u0.tga")));
    ImageRef merged = cache.GetDerived(PlainRequest("u0.tga"), true, nullptr);
    EXPECT_EQ(&merged->At(0, 0), &source->At(0, 0));
    EXPECT_EQ(cache.GetStats().builds, 0u);
}

TEST_F(Derived, TwoThreadsAskingForOnePictureMergeItOnce)
{
    frames.Add("u0.tga");
    auto gate = std::make_shared<track_test::Gate>();
    frames.Hold("u0.tga", gate);
    ImageRef first, second;
    std::thread a([&] { first = cache.GetDerived(MaskedRequest("u0.tga"), true, nullptr); });
    ASSERT_TRUE(frames.started.WaitFor(1));
    std::thread b([&] { second = cache.GetDerived(MaskedRequest("u0.tga"), true, nullptr); });
    while (cache.GetStats().waiting == 0)
        std::this_thread::yield();
    gate->Open();
    a.join();
    b.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(&first->At(0, 0), &second->At(0, 0));
    EXPECT_EQ(cache.GetStats().builds, 1u);
    EXPECT_EQ(frames.Reads().size(), 1u);
}

TEST_F(Derived, ACancelDuringTheSourceLoadInsertsNothing)
{
    frames.Add("u0.tga");
    auto gate = std::make_shared<track_test::Gate>();
    frames.Hold("u0.tga", gate);
    std::atomic<bool> cancel{false};
    ImageRef got;
    std::thread worker([&] { got = cache.GetDerived(MaskedRequest("u0.tga"), true, &cancel); });
    ASSERT_TRUE(frames.started.WaitFor(1));
    cancel = true;
    gate->Open();
    worker.join();
    EXPECT_FALSE(got);
    EXPECT_FALSE(cache.ContainsDerived(MaskedRequest("u0.tga")));
    EXPECT_EQ(cache.GetStats().entries, 1u); // the source frame alone

    // The same request later is built as usual.
    cancel = false;
    got = cache.GetDerived(MaskedRequest("u0.tga"), true, &cancel);
    EXPECT_TRUE(got);
    EXPECT_EQ(cache.GetStats().builds, 2u);
    EXPECT_EQ(frames.Reads().size(), 1u);
}

TEST_F(Derived, AnUnderlayOfTheWrongSizeFailsForEveryAsker)
{
    frames.Add("/shots/a 01.tga", FakeFrame{720, 576});
    const SV::MergeRequest request = MaskedRequest("/shots/a 01.tga", 7, 1, 720, 480);
    auto gate = std::make_shared<track_test::Gate>();
    frames.Hold("/shots/a 01.tga", gate);
    auto ask = [&](std::string& error) {
        try {
            cache.GetDerived(request, true, nullptr);
        } catch (const SV::BadImageDim& e) {
            error = e.what();
        }
    };
    std::string own_error, waiter_error;
    std::thread first(ask, std::ref(own_error));
    ASSERT_TRUE(frames.started.WaitFor(1));
    std::thread second(ask, std::ref(waiter_error));
    while (cache.GetStats().waiting == 0)
        std::this_thread::yield();
    gate->Open();
    first.join();
    second.join();
    const std::string text = "Bad size of image /shots/a 01.tga - 720x576, expected - 720x480";
    EXPECT_EQ(waiter_error, text);
    EXPECT_EQ(own_error, text);
    EXPECT_FALSE(cache.ContainsDerived(request));
}

TEST_F(Derived, OverlayOverTheBackgroundLoadsOnlyTheOverlay)
{
    frames.Add("over.tga", FakeFrame{4, 3, {1, 2, 3, 255}});
    merge::MergeDetails d;
    d.overlayVisible = true;
    d.overlayFrame = "over.tga";
    d.background = img::Bgra{9, 9, 9, 255};
    d.width = 4;
    d.height = 3;
    ImageRef got = cache.GetDerived(SV::MergeRequest(d, "never.tga"), true, nullptr);
    ASSERT_TRUE(got);
    EXPECT_EQ(frames.Reads(), std::vector<std::string>{"over.tga"});
    EXPECT_TRUE(SamePixel(got->At(2, 1), img::Bgra{1, 2, 3, 255}));
    // Sources read only for a merge go to the back of the order.
    frames.Add("front.tga");
    ImageRef front = cache.Get("front.tga");
    EXPECT_EQ(cache.Order(), (std::vector<std::string>{"front.tga", "over.tga"}));
}

TEST_F(Derived, ForgottenMaskPicturesAreNotFoundAndFreedOnTheirLastRelease)
{
    frames.Add("u0.tga");
    frames.Add("u1.tga");
    {
        ImageRef unheld = cache.GetDerived(MaskedRequest("u0.tga", 7), true, nullptr);
    }
    ImageRef held = cache.GetDerived(MaskedRequest("u1.tga", 7), true, nullptr);
    ImageRef other = cache.GetDerived(MaskedRequest("u0.tga", 8), true, nullptr);
    EXPECT_EQ(cache.GetStats().entries, 5u);
    cache.ForgetMask(7);
    EXPECT_EQ(cache.GetStats().entries, 4u);
    EXPECT_FALSE(cache.ContainsDerived(MaskedRequest("u1.tga", 7)));
    EXPECT_TRUE(cache.ContainsDerived(MaskedRequest("u0.tga", 8)));
    EXPECT_EQ(held->width, 4u); // still readable while held
    held.Release();
    EXPECT_EQ(cache.GetStats().entries, 3u);
    // Asked again, the picture is composed anew.
    EXPECT_TRUE(cache.GetDerived(MaskedRequest("u1.tga", 7), true, nullptr));
    EXPECT_EQ(cache.GetStats().builds, 4u);
}

} // namespace
