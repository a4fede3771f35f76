// The entry point the host calls once, the six menu commands and the four
// hooks through which everything else happens.

#include <cstring>

#include "pipe/sleeper.h"
#include "plugin/apply_transform.h"
#include "plugin/ae_suites.h"
#include "plugin/call_sorvane.h"
#include "plugin/import_project.h"
#include "plugin/listener.h"
#include "plugin/operations.h"

using namespace aegp;

namespace {

struct MenuCommand {
    std::int32_t position;
    const char* name;
};
const MenuCommand menu_commands[6] = {
    {8, ""},
    {9, "Upload as Underlay to Sorvane"},
    {10, ""},
    {11, "Load Transformations from Sorvane"},
    {12, "Read Transformations from Sorvane File..."},
    {13, "Import Project from Sorvane"},
};

void enable(const CommandSuite& commands, Command command, bool enabled)
{
    if (enabled)
        ae_check(commands->EnableCommand(command), "enabling command");
    else
        ae_check(commands->DisableCommand(command), "disabling command");
}

void set_name(const CommandSuite& commands, Command command, const char* name)
{
    ae_check(commands->SetMenuCommandName(command, name), "setting menu command name");
}

Err CommandHookFn(void*, Command command, std::int32_t, bool, bool* handled)
{
    return guard([&] {
        int n = 0;
        while (n < 6 && g_plugin.commands[n] != command)
            ++n;
        if (n == 6)
            return;
        *handled = true;
        switch (n) {
        case 0:
            if (IsApplicationRunning())
                SwitchToApplication();
            else
                LaunchApplication();
            break;
        case 1:
            UploadUnderlay();
            break;
        case 2:
            UploadOverlay();
            break;
        case 3:
            RequestTransformations();
            break;
        case 4:
            ReadTransformationsFromFile();
            break;
        case 5:
            RequestProject();
            break;
        }
    });
}

Err UpdateMenuHookFn(void*, void*, std::int32_t)
{
    return guard([] {
        SV::PossibleActions mine, theirs;
        GetPossibleActions(mine);
        SV::query_possible_actions(theirs, pipe_name_app);
        CommandSuite commands;
        const Command* id = g_plugin.commands;
        const bool running = IsApplicationRunning();
        enable(commands, id[0], running || IsApplicationKnown());
        set_name(commands, id[0], running ? "Switch to Sorvane" : "Launch Sorvane");
        enable(commands, id[1], mine.underlay && theirs.underlay);
        const bool overlay = mine.overlay && theirs.overlay;
        enable(commands, id[2], overlay);
        set_name(commands, id[2],
                 !overlay ? "Upload as Overlay to Sorvane"
                 : mine.still_overlay ? "Upload as Still Overlay to Sorvane"
                                      : "Upload as Live Overlay to Sorvane");
        enable(commands, id[3], mine.transformations && theirs.transformations);
        enable(commands, id[4], mine.transformations);
        enable(commands, id[5], mine.project && theirs.project);
    });
}

Err IdleHookFn(void*, std::int32_t*)
{
    return guard([] { RunIdleStep(); });
}

Err DeathHookFn(void*)
{
    return guard([] { StopListener(); });
}

} // namespace

extern "C" __attribute__((visibility("default"))) Err
GPMain_Sorvane(const BasicSuite* basic, std::int32_t major_version, std::int32_t minor_version,
               const char*, const char*, PluginID plugin, void*)
{
    return guard([&] {
        g_plugin.basic = basic;
        g_plugin.major_version = major_version;
        g_plugin.minor_version = minor_version;
        g_plugin.plugin_id = plugin;
        {
            UtilitySuite utility;
            void* window = nullptr;
            ae_check(utility->GetMainHWND(&window), "getting main HWND");
            g_plugin.main_window = window;
        }
        for (int n = 0; n < 6; ++n) {
            CommandSuite commands;
            ae_check(commands->GetUniqueCommand(&g_plugin.commands[n]), "getting unique command");
            ae_check(commands->InsertMenuCommand(g_plugin.commands[n], menu_commands[n].name,
                                                 menu_window, menu_commands[n].position),
                     "inserting menu command");
        }
        RegisterSuite hooks;
        ae_check(hooks->RegisterCommandHook(plugin, hook_before_host, 0, CommandHookFn, nullptr),
                 "registering command hook");
        ae_check(hooks->RegisterUpdateMenuHook(plugin, UpdateMenuHookFn, nullptr),
                 "registering update menu hook");
        ae_check(hooks->RegisterIdleHook(plugin, IdleHookFn, nullptr), "registering idle hook");
        ae_check(hooks->RegisterDeathHook(plugin, DeathHookFn, nullptr), "registering death hook");
        RegisterImportFlavor();
        g_snapshot.Refresh();
        StartListener();
    });
}
