// The top path: per frame the segment earliest in the list whose time span
// covers it, the cuts where it changes, the overlay's visible span around its
// match frame, and the transformation along the chain of top segments.

#include <algorithm>

#include "sv/model/composition.h"

void SVComp::RebuildTopPath()
{
    const int n = GetFrameCount();
    top_path_.assign(static_cast<std::size_t>(n), -1);
    for (int i = GetSegmentCount() - 1; i >= 0; --i) {
        const My::Span span = segments_[static_cast<std::size_t>(i)]->GetTimeSpan();
        for (int t = std::max(span.first, 0); t < std::min(span.last, n); ++t)
            top_path_[static_cast<std::size_t>(t)] = i;
    }
    cuts_.clear();
    int previous = -1;
    for (int t = 0; t <= n; ++t) {
        const int v = t < n ? top_path_[static_cast<std::size_t>(t)] : -1;
        if (v != previous) {
            cuts_.push_back(t);
            previous = v;
        }
    }
    ComputeOverlaySpan();
    Redraw();
}

bool SVComp::IsJoint(int c) const
{
    const int n = static_cast<int>(top_path_.size());
    if (c <= 0 || c >= n)
        return false;
    const int a = top_path_[static_cast<std::size_t>(c - 1)];
    const int b = top_path_[static_cast<std::size_t>(c)];
    const SVSegment* sa = GetSegment(a);
    const SVSegment* sb = GetSegment(b);
    if (!sa || !sb)
        return false;
    if (sa->GetTimeSpan().contains(c))
        return true;
    return sb->GetTimeSpan().contains(c - 1);
}

void SVComp::ComputeOverlaySpan()
{
    const int m = overlay_.GetMatchFrame();
    const auto p = std::upper_bound(cuts_.begin(), cuts_.end(), m);
    if (p == cuts_.end() || p == cuts_.begin() || *p < 1 ||
        *p > static_cast<int>(top_path_.size()) || top_path_[static_cast<std::size_t>(*p - 1)] == -1) {
        overlay_.SetVisibleSpan(0, 0);
        return;
    }
    std::size_t start = static_cast<std::size_t>(p - cuts_.begin()) - 1;
    while (start > 0 && IsJoint(cuts_[start]))
        --start;
    std::size_t end = static_cast<std::size_t>(p - cuts_.begin());
    while (end + 1 < cuts_.size() && IsJoint(cuts_[end]))
        ++end;
    overlay_.SetVisibleSpan(cuts_[start], cuts_[end]);
}

SVSegment* SVComp::top_segment_at(int frame) const
{
    if (frame < 0 || frame >= static_cast<int>(top_path_.size()))
        return nullptr;
    return GetSegment(top_path_[static_cast<std::size_t>(frame)]);
}

int SVComp::handover(int c) const
{
    const int n = static_cast<int>(top_path_.size());
    const int a = c > 0 && c <= n ? top_path_[static_cast<std::size_t>(c - 1)] : -1;
    const int b = c >= 0 && c < n ? top_path_[static_cast<std::size_t>(c)] : -1;
    // The segment after the cut has priority: both are evaluated at c.
    if (a == -1 || (b != -1 && b < a))
        return c;
    return c - 1;
}

SVComp::Affine SVComp::TransformBetween(int from, int to) const
{
    const int n = static_cast<int>(top_path_.size());
    if (n == 0 || from == to)
        return Affine();
    from = std::clamp(from, 0, n - 1);
    to = std::clamp(to, 0, n - 1);
    if (from == to)
        return Affine();
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    Affine result;
    bool started = false;
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
        const int c = cuts_[i];
        const int next = i + 1 < cuts_.size() ? cuts_[i + 1] : n;
        const SVSegment* s = top_segment_at(c);
        if (!s)
            continue;
        if (!started) {
            if (!(c <= lo && lo < next))
                continue;
            result = SV::InverseOrIdentity(s->GetTransformAt(lo));
            started = true;
        } else {
            result = SV::InverseOrIdentity(s->GetTransformAt(handover(c))) * result;
        }
        if (c <= hi && hi < next) {
            result = s->GetTransformAt(hi) * result;
            break;
        }
        result = s->GetTransformAt(handover(next)) * result;
    }
    return from > to ? SV::InverseOrIdentity(result) : result;
}

bool SVComp::WorkAreaPending() const
{
    const int w0 = work_area_.first;
    const int w1 = work_area_.last;
    if (w1 <= w0)
        return false;
    std::vector<int> table(static_cast<std::size_t>(w1 - w0), -1);
    auto fill = [&](My::Span span, int value) {
        for (int t = std::max(span.first, w0); t < std::min(span.last, w1); ++t)
            table[static_cast<std::size_t>(t - w0)] = value;
    };
    for (int i = GetSegmentCount() - 1; i >= 0; --i) {
        const SVSegment* s = segments_[static_cast<std::size_t>(i)];
        if (s->IsQueued())
            fill(s->GetTimeSpan(), i);
        fill(s->GetDataSpan(), -1);
    }
    return std::any_of(table.begin(), table.end(), [](int v) { return v != -1; });
}

const img::Bitmap* SVComp::GetMaskAt(int frame, Affine& transform) const
{
    const SVSegment* s = nullptr;
    if (services_.view && services_.view->GetPlayMode() == SV::PreviewView::follow_tracking) {
        const SVSegment* tracked = services_.view->GetTrackedSegment();
        if (tracked && std::find(segments_.begin(), segments_.end(), tracked) != segments_.end())
            s = tracked;
    }
    if (!s)
        s = GetActive();
    if (!s)
        s = top_segment_at(frame);
    if (!s || !s->GetTimeSpan().contains(frame))
        return nullptr;
    transform = s->GetParams().OriginalMaskInAllFrames ? Affine() : s->GetTransformAt(frame);
    return &s->GetMask();
}
