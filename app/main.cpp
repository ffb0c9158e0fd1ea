// orvek-telemetry-decoder: the window. Start-up puts the catalogue on the
// controls, reads conf.ini, shows the window centred and opens the files
// named on the command line as one open command.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <clocale>

#include "core/messages.h"
#include "core/value_text.h"
#include "input/open_command.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/window_settings.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Value texts use the decimal separator of the user's locale.
    std::setlocale(LC_ALL, "");
    const std::string separator = orvek::localeDecimalSeparator();
    // Everything else the program writes stays in the C conventions.
    std::setlocale(LC_NUMERIC, "C");

    orvek::ui::MainWindow window(separator);
    orvek::setUserMessageHandler([&window](const std::string& text) {
        QMessageBox::information(&window, QString::fromLatin1(orvek::ui::kApplicationTitle), QString::fromStdString(text));
    });
    window.loadSettings();
    window.centreOnScreen();
    window.show();

    QStringList files;
    // Made absolute without cleaning "..": "link/../pass.kss" names the file the system finds there.
    for (const QString& arg : QApplication::arguments().mid(1))
        files << orvek::ui::fromLocalPath(orvek::absoluteInputPath(orvek::ui::localPath(arg == u"-" ? QStringLiteral("./-") : arg)));
    if (!files.isEmpty()) QTimer::singleShot(0, &window, [&window, files] { window.openFiles(files); });
    return app.exec();
}
