#pragma once
// Shared by the applicator tests: a storage that records rows as numbers, the
// export protocol, and motions built from per-frame parameters.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connect/applicator.h"
#include "connect/keyframe_storage.h"
#include "connect/transformations.h"

namespace connect_test {

using Affine = types::basic_affine<double>;
constexpr double deg_per_rad = 57.29577951308232;

struct Row {
    int frame;
    double a, b;
    int values;
};

struct Section {
    std::string effect; // empty for a layer property
    int number;
    std::vector<Row> rows;
};

struct Recording {
    std::vector<Section> sections;
    int deleted = 0;

    const Section* find(const std::string& effect, int number) const
    {
        for (const Section& s : sections)
            if (s.effect == effect && s.number == number)
                return &s;
        return nullptr;
    }
    // The rows that KeyframeCount announces: all but the one Uniform Scale
    // row of the vertical-skew form, which the applicator leaves out.
    int rows() const
    {
        int n = 0;
        for (const Section& s : sections)
            if (!(s.effect == "Transform" && s.number == 3))
                n += static_cast<int>(s.rows.size());
        return n;
    }
};

class Recorder : public SV::KeyframeStorage {
public:
    Recorder(Recording& r, int first, int count, int width, int height) : rec_(r)
    {
        first_frame = first;
        end_frame = first + count;
        source_width = width;
        source_height = height;
    }
    ~Recorder() override { ++rec_.deleted; }
    void BeginLayerProperty(int stream) override
    {
        effect_.clear();
        rec_.sections.push_back({"", stream, {}});
    }
    void SetEffectName(const char* name) override { effect_ = name; }
    void BeginEffectProperty(int parameter) override { rec_.sections.push_back({effect_, parameter, {}}); }
    void WriteRow2(int frame, double a, double b) override { rec_.sections.back().rows.push_back({frame, a, b, 2}); }
    void WriteRow1(int frame, double v) override { rec_.sections.back().rows.push_back({frame, v, 0, 1}); }

private:
    Recording& rec_;
    std::string effect_;
};

// The export protocol over a storage; checks that KeyframeCount announces the
// rows that the steps write.
template <class MakeStorage>
void drive(const Transformations& t, int width, int height, MakeStorage make, const Recording* counted = nullptr)
{
    std::unique_ptr<TransformApplicator> app(applicator_factory(t, width, height));
    ASSERT_TRUE(app);
    app->SetTransformations(&t);
    app->Apply(make());
    int steps = 0;
    while (app->Step()) {
        ASSERT_LT(++steps, 100000);
    }
    if (counted) {
        EXPECT_EQ(app->KeyframeCount(), counted->rows());
    }
}

inline Recording record_export(const Transformations& t, int width, int height)
{
    Recording r;
    drive(t, width, height, [&] { return new Recorder(r, t.first, t.size(), width, height); }, &r);
    return r;
}

inline std::string text_export(const Transformations& t, int width, int height)
{
    std::ostringstream out;
    drive(t, width, height, [&] { return new AE5KeyframeData(out, t.first, t.size(), 25, width, height, 1.0f); });
    return out.str();
}

// R(theta) diag(sx, sy) [[1, 0], [h, 1]], moved so that the centre (cx, cy)
// goes to (px, py).
inline Affine compose(double theta, double sx, double sy, double h, double cx, double cy, double px, double py)
{
    const double c = std::cos(theta), s = std::sin(theta);
    const double a = c * sx - s * sy * h, b = -s * sy;
    const double cc = s * sx + c * sy * h, d = c * sy;
    return Affine(px - (a * cx + b * cy), py - (cc * cx + d * cy), a, b, cc, d);
}

enum class Motion { translation, rigid, similarity, affine };

// The test motion of frame first + k: under tracking with the initial
// transform i the effective transformation carries the centre of a 200 by 100
// frame to (100 + 6k, 50 + k^2/2), rotates by 25 + 20k degrees (passing 180
// at k = 8), scales by 1 + 0.05k and 1.2 - 0.03k, skews by 5 + k degrees; the
// simpler motions keep only their share of that.
inline std::vector<Affine> motion(Motion kind, const Affine& i, int count = 10, int width = 200, int height = 100)
{
    std::vector<Affine> list;
    for (int k = 0; k < count; ++k) {
        double theta = (25 + 20 * k) / deg_per_rad, sx = 1 + 0.05 * k, sy = 1.2 - 0.03 * k,
               h = std::tan((5 + k) / deg_per_rad);
        if (kind != Motion::affine)
            sy = sx, h = 0;
        if (kind == Motion::rigid || kind == Motion::translation)
            sx = sy = 1;
        if (kind == Motion::translation)
            theta = 0;
        const Affine m = compose(theta, sx, sy, h, 0.5 * width, 0.5 * height, 0.5 * width + 6 * k,
                                 0.5 * height + k * k / 2.0);
        list.push_back(m * i.inverse());
    }
    return list;
}

// The transformation that the keys of one frame stand for under "Motion
// Tracking" or "Motion Compensation".
inline Affine effective(const Transformations& t, int frame)
{
    const Affine& m = (*t.transforms)[frame - t.first];
    return t.task == TT_Compensation ? m.inverse() : m * t.initial_transform;
}

} // namespace connect_test
