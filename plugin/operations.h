#pragma once
// The questions the plug-in asks the host about the user's selection: the
// active footage and how it is described to the program, whether an AV layer
// is active and a project open, and from these what the plug-in can offer.
// They call the host, so they run on the host's main thread only; the
// listener thread answers from the snapshot the idle hook refreshes.

#include <mutex>
#include <string>

#include "connect/descriptions.h"
#include "platform/aegp/aegp.h"

enum FootageStatus {
    footage_found = 0,
    footage_no_active_item = 1,
    footage_not_a_footage = 2,
    footage_unknown = 3, // the host could not be asked
};

FootageStatus GetActiveFootage(aegp::ItemH& item);
int CountActiveFootageFiles();
FootageStatus GetActiveSequence(SV::Sequence& sequence);
// The number that ends the file's name (0 when none does); a number too
// large for a frame is an error naming the file.
int ParseStartFrame(const std::string& path);
bool HasActiveAVLayer();
bool HasOpenProject();
void GetPossibleActions(SV::PossibleActions& actions);

// What the listener thread may know of the host: taken on the main thread,
// read under the lock on the listener thread.
struct HostSnapshot {
    FootageStatus status = footage_unknown;
    SV::Sequence sequence;
    // Why the footage could not be described, when the host said why.
    std::string error;
    bool has_av_layer = false;
    bool has_project = false;
    SV::PossibleActions actions;
};

class SnapshotStore {
public:
    // Asks the host (main thread). A failed question leaves a snapshot that
    // offers nothing; it is not reported, since it is asked at every idle call.
    void Refresh();
    HostSnapshot Get() const;
    void Set(const HostSnapshot& snapshot);

private:
    mutable std::mutex mutex_;
    HostSnapshot snapshot_;
};
extern SnapshotStore g_snapshot;
