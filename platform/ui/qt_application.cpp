#include "platform/ui/qt_application.h"

#include <QApplication>

namespace ui::detail {

QApplication& qtApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    // One window pixel is one screen pixel, as the program's drawing assumes: no scaling of
    // the layer's surfaces on a high-density screen.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Qt keeps references to argc and argv for the application's whole life.
    static int argc = 1;
    static char name[] = "sorvane";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace ui::detail
