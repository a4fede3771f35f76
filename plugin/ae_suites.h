#pragma once
// How the plug-in reaches the host: the values the entry point keeps, suites
// held by scope objects for one operation, a failed call turned into an
// exception that names the action, and the guard with which the entry point,
// the hooks and the import callbacks turn exceptions into a report for the
// user and an error code for the host.

#include <exception>
#include <string>

#include "platform/aegp/aegp.h"

// Set by the entry point, read by the whole plug-in (on the host's main
// thread only).
struct PluginGlobals {
    const aegp::BasicSuite* basic = nullptr;
    std::int32_t major_version = 0;
    std::int32_t minor_version = 0;
    aegp::PluginID plugin_id = 0;
    aegp::Command commands[6] = {0, 0, 0, 0, 0, 0};
    void* main_window = nullptr;
};
extern PluginGlobals g_plugin;

// A host call that returned an error code.
class AE_Exception : public std::exception {
public:
    AE_Exception(aegp::Err error, const char* action) : error(error), action(action) {}
    const char* what() const noexcept override { return action; }
    aegp::Err error;
    const char* action;
};

// A suite the host did not give.
class PF_Exception : public std::exception {
public:
    const char* what() const noexcept override { return text; }
    aegp::Err error = 512;
    const char* text = "acquiring suite";
};

class EffectNotFound : public std::exception {
public:
    explicit EffectNotFound(const std::string& name) : message("effect not found: " + name) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

inline void ae_check(aegp::Err err, const char* action)
{
    if (err != aegp::err_none)
        throw AE_Exception(err, action);
}

// Acquires one suite by name and version and releases it at the end of the
// scope. PF_Exception when the host refuses it or gives a null suite.
template <class S>
class Suite {
public:
    Suite(const char* name, std::int32_t version) : name_(name), version_(version)
    {
        const void* p = nullptr;
        if (!g_plugin.basic || g_plugin.basic->AcquireSuite(name, version, &p) != aegp::err_none ||
            !p)
            throw PF_Exception();
        suite_ = static_cast<const S*>(p);
    }
    ~Suite() { g_plugin.basic->ReleaseSuite(name_, version_); }
    Suite(const Suite&) = delete;
    Suite& operator=(const Suite&) = delete;
    const S* operator->() const { return suite_; }

private:
    const char* name_;
    std::int32_t version_;
    const S* suite_ = nullptr;
};

struct UtilitySuite : Suite<aegp::UtilitySuite3> {
    UtilitySuite() : Suite("AEGP Utility Suite", 3) {}
};
struct CommandSuite : Suite<aegp::CommandSuite1> {
    CommandSuite() : Suite("AEGP Command Suite", 1) {}
};
struct RegisterSuite : Suite<aegp::RegisterSuite1> {
    RegisterSuite() : Suite("AEGP Register Suite", 1) {}
};
struct ProjSuite : Suite<aegp::ProjSuite2> {
    ProjSuite() : Suite("AEGP Proj Suite", 2) {}
};
struct ItemSuite : Suite<aegp::ItemSuite4> {
    ItemSuite() : Suite("AEGP Item Suite", 4) {}
};
struct CompSuite : Suite<aegp::CompSuite6> {
    CompSuite() : Suite("AEGP Comp Suite", 6) {}
};
struct LayerSuite : Suite<aegp::LayerSuite7> {
    LayerSuite() : Suite("AEGP Layer Suite", 7) {}
};
struct FootageSuite : Suite<aegp::FootageSuite3> {
    FootageSuite() : Suite("AEGP Footage Suite", 3) {}
};
struct ImportManagerSuite : Suite<aegp::FileImportManagerSuite2> {
    ImportManagerSuite() : Suite("AEGP File Import Manager Suite", 2) {}
};
struct StreamSuite : Suite<aegp::StreamSuite4> {
    StreamSuite() : Suite("AEGP Stream Suite", 4) {}
};
struct EffectSuite : Suite<aegp::EffectSuite1> {
    EffectSuite() : Suite("AEGP Effect Suite", 1) {}
};

// "Error while " + action + "." through the host's report; the error code.
aegp::Err ReportAEError(const AE_Exception& e);
// "Exception: " + what through the host's report; 1.
aegp::Err ReportException(const std::exception& e);

// Runs body; nothing leaves it. A failed host call is reported and its code
// returned; another failure with a text is reported and gives 1; anything
// else gives 1 unreported. A report that itself fails is dropped: the
// original failure's code is still returned.
template <class Body>
aegp::Err guard(Body&& body) noexcept
{
    try {
        body();
        return aegp::err_none;
    } catch (const AE_Exception& e) {
        try {
            return ReportAEError(e);
        } catch (...) {
            return e.error;
        }
    } catch (const std::exception& e) {
        try {
            return ReportException(e);
        } catch (...) {
            return 1;
        }
    } catch (...) {
        return 1;
    }
}

// An undo group open for the life of the scope.
class UndoGroup {
public:
    explicit UndoGroup(const std::string& name);
    // Closes the group; a failure to close it cannot be reported from here
    // and is dropped.
    ~UndoGroup();
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;
    // Closes the group now, with a failure raised; the destructor then does
    // nothing.
    void close();

private:
    UtilitySuite utility_;
    bool open_ = false;
};
