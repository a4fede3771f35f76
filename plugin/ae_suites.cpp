#include "plugin/ae_suites.h"

PluginGlobals g_plugin;

namespace {

aegp::Err report(const std::string& text)
{
    UtilitySuite utility;
    ae_check(utility->ReportInfo(g_plugin.plugin_id, text.c_str()), "reporting info");
    return aegp::err_none;
}

} // namespace

aegp::Err ReportAEError(const AE_Exception& e)
{
    report(std::string("Error while ") + e.action + ".");
    return e.error;
}

aegp::Err ReportException(const std::exception& e)
{
    report(std::string("Exception: ") + e.what());
    return 1;
}

UndoGroup::UndoGroup(const std::string& name)
{
    ae_check(utility_->StartUndoGroup(name.c_str()), "starting undo group");
    open_ = true;
}

void UndoGroup::close()
{
    if (!open_)
        return;
    open_ = false;
    ae_check(utility_->EndUndoGroup(), "ending undo group");
}

UndoGroup::~UndoGroup()
{
    if (open_)
        utility_->EndUndoGroup();
}
