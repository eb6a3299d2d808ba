#pragma once
// Looks at the next open panel a page shows for real (no test answer waiting): what it lets the
// user pick, its name filters and the title of its confirm button; then cancels it.

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <memory>

struct PanelSeen {
    bool shown = false;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList nameFilters;
    QString confirm;
};

// Call before the action that opens the panel; the result is filled once the action returns.
inline std::shared_ptr<PanelSeen> probeNextPanel() {
    auto seen = std::make_shared<PanelSeen>();
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel)
            return;
        seen->shown = true;
        seen->mode = panel->fileMode();
        seen->nameFilters = panel->nameFilters();
        seen->confirm = panel->labelText(QFileDialog::Accept);
        timer->deleteLater();
        panel->reject();
    });
    timer->start();
    return seen;
}
